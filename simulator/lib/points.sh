# shellcheck shell=bash
# Named points of an update run, where a scenario plans something to happen:
# a power cut of the head or the module, a second updater run, the drive
# pulled. Hooks in the units announce the points (see points/announce); the
# module's wait is read from the engine log.
#
#   preinst, postinst              the head package's maintainer scripts
#   between-unpack-and-configure   apt has unpacked the head package, not yet configured it
#   apt-update                     the package index refresh
#   upload                         the module's file transfer (its sftp server starting)
#   install-script                 the module release's install script
#   module-wait                    the updater waits for the module to restart

POINTS=(preinst postinst between-unpack-and-configure apt-update upload install-script module-wait)

# The announcements' directory in the file system of the unit $1, which
# the unit's hooks see as /var/lib/instrument-points.
points_dir() {
    printf '%s/%s/root/var/lib/instrument-points' "$STATE" "$1"
}

unit_of_point() {
    case $1 in
    upload | install-script) echo module ;;
    *) echo head ;;
    esac
}

# The module's hooks; the head kind installs the head's.
install_point_hooks() {
    install -d -m 0755 "$(points_dir module)"
    install -m 0755 "$SIM_DIR/points/announce" "$(points_dir module)/announce"
    head_install_point_hooks
}

# Makes the first arrival at point $1 wait, so the event falls inside it.
# The window is the head kind's: a head seen through ssh under emulation
# needs a longer one.
arm_point() {
    local point=$1 window
    [[ $point == module-wait ]] && return 0
    window=$(head_point_window_seconds)
    if [[ $(unit_of_point "$point") == module ]]; then
        echo "$window" >"$(points_dir module)/$point.armed"
    else
        head_arm_point "$point" "$window"
    fi
}

# True once the run whose output is in $2 has reached point $1.
point_reached() {
    local point=$1 run_output=$2
    if [[ $(unit_of_point "$point") == module ]]; then
        [[ -e $(points_dir module)/$point ]]
    else
        head_point_reached "$point" "$run_output"
    fi
}

# The head packages carry announcing maintainer scripts only where a
# scenario plans something in them: prints "announcing" or "none".
planned_maintainer_scripts() {
    local point
    for point in "${POWER_CUT#*:}" "$SECOND_RUN_AT" "$DRIVE_PULLED_AT"; do
        if [[ $point == preinst || $point == postinst ]]; then
            echo announcing
            return
        fi
    done
    echo none
}

is_point() {
    local point
    for point in "${POINTS[@]}"; do
        [[ $1 == "$point" ]] && return 0
    done
    return 1
}
