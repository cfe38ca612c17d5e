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
# Seconds the first arrival at an armed point waits, the window for the event.
POINT_WINDOW_SECONDS=2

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

install_point_hooks() {
    local unit
    for unit in head module; do
        install -d -m 0755 "$(points_dir "$unit")"
        install -m 0755 "$SIM_DIR/points/announce" "$(points_dir "$unit")/announce"
    done
    # The head package's maintainer scripts run chrooted into the sandbox
    # root, which holds none of the host's programs: a static busybox is
    # all they need there.
    install -m 0755 "$(command -v busybox)" "$(points_dir head)/busybox"
}

# Makes the first arrival at point $1 wait, so the event falls inside it.
arm_point() {
    [[ $1 == module-wait ]] && return 0
    echo "$POINT_WINDOW_SECONDS" >"$(points_dir "$(unit_of_point "$1")")/$1.armed"
}

# True once the run whose output is in $2 has reached point $1.
point_reached() {
    local point=$1 run_output=$2
    if [[ $point == module-wait ]]; then
        grep -q 'Starts sleeping for 13mins' "$run_output/engine.log" 2>/dev/null
    else
        [[ -e $(points_dir "$(unit_of_point "$point")")/$point ]]
    fi
}

# The head packages carry maintainer scripts only where a scenario plans
# something in them.
maintainer_scripts_planned() {
    local point
    for point in "${POWER_CUT#*:}" "$SECOND_RUN_AT" "$DRIVE_PULLED_AT"; do
        [[ $point == preinst || $point == postinst ]] && return 0
    done
    return 1
}

is_point() {
    local point
    for point in "${POINTS[@]}"; do
        [[ $1 == "$point" ]] && return 0
    done
    return 1
}
