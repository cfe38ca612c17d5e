# shellcheck shell=bash
# The head as namespaces on this host (the default kind): the updater runs
# in the head's own network, mount and process namespaces against real apt
# and dpkg in a sandbox, a fake service manager and a bind-mounted drive.
# Its helpers: lib/head.sh (the sandbox) and lib/namespaces.sh (the units).
# The operations are described in lib/head-kind.sh.

# The namespace head has no stick, no trigger, no service manager's stop
# step and no disk of its own: what needs them runs on the VM head.
head_check() {
    local setting name wanted
    for setting in "STICK_FORMAT fat32" "STICK_HOLDS debs" "STICK_AFTER_POWER_CUT replugged" "HEAD_DISK roomy"; do
        read -r name wanted <<<"$setting"
        [[ ${!name} == "$wanted" ]] || die "$SCENARIO: $name=${!name} needs a head with a USB stick and a disk of its own: --head vm"
    done
    ((${#EXPECT_JOURNAL[@]} + ${#EXPECT_CUT_JOURNAL[@]} == 0)) ||
        die "$SCENARIO: the namespace head keeps no journal of systemd's: EXPECT_JOURNAL needs --head vm"
    [[ $POWER_CUT != updater:* ]] ||
        die "$SCENARIO: the namespace head's service manager has no stop step to give the instrument back: --head vm"
}

head_own_delivery() {
    return 0
}

head_build() {
    build_head_sandbox "$STATE/head"
    build_head_locale "$STATE/head"
}

head_write_ssh_access() {
    write_head_ssh_access "$STATE/head" "$STATE/module"
}

head_install_point_hooks() {
    local points
    points=$(points_dir head)
    install -d -m 0755 "$points"
    install -m 0755 "$SIM_DIR/points/announce" "$points/announce"
    # The head package's maintainer scripts run chrooted into the sandbox
    # root, which holds none of the host's programs: a static busybox is
    # all they need there.
    install -m 0755 "$(command -v busybox)" "$points/busybox"
}

head_start() {
    start_unit head
}

head_module_network() {
    return 0
}

# A veth pair: the head's end vexa0 with its address, the module's end eth0
# put into the module's network namespace.
head_link() {
    local module_pid=$1
    ip link add vexa0 netns "$(unit_pid head)" type veth peer name eth0 netns "$module_pid"
    in_unit head ip addr add 192.168.9.1/24 dev vexa0
    in_unit head ip link set vexa0 up
}

# The first boot also installs the packages the head had before the drive
# was plugged in.
head_boot() {
    power_on_head_view
    local root=$STATE/head/root
    in_unit head dpkg --root="$root" --admindir="$root/var/lib/dpkg" --log="$root/var/log/dpkg.log" \
        --install "$STATE"/head/old-packages/*.deb >>"$STATE/log/head-setup.log" 2>&1 ||
        die "installing the head's packages into the sandbox failed; see $STATE/log/head-setup.log"
}

head_install_package() {
    install_package_in_sandbox "$1"
}

head_tear_drive_lists() {
    tear_sandbox_drive_lists
}

head_point_window_seconds() {
    echo 2
}

head_arm_point() {
    echo "$2" >"$(points_dir head)/$1.armed"
}

head_point_reached() {
    local point=$1 run_output=$2
    if [[ $point == module-wait ]]; then
        grep -q 'Starts sleeping for 13mins' "$run_output/engine.log" 2>/dev/null
    else
        [[ -e $(points_dir head)/$point ]]
    fi
}

# The fake service manager writes the run's notes as they happen.
head_run_begins() {
    return 0
}

# Becomes the command (no shell left to report its power cut).
head_run() {
    local run_output=$1 environment
    shift
    mapfile -t environment < <(sandbox_environment "$run_output")
    exec nsenter --target "$(unit_pid head)" --mount --net --pid -- env -i "${environment[@]}" "$@"
}

head_run_ended() {
    return 0
}

head_alive() {
    unit_alive head
}

# The run on the head dies with the head's unit.
head_cut_power() {
    cut_unit head
}

# Refused by head_check.
head_kill_updater() {
    die "the namespace head has no service manager that stops the updater's service"
}

head_druv_running() {
    [[ $(cat "$STATE/head/services/druv.state" 2>/dev/null) == active ]]
}

# Refused by head_check.
head_fill_disk() {
    die "the namespace head has no disk of its own"
}

head_make_room() {
    die "the namespace head has no disk of its own"
}

# New namespaces, the same disk (sandbox database, installed files), the
# drive plugged in as it was, /run empty, druv started by the boot and the
# updater service not running.
head_power_on_again() {
    start_unit head
    link_units
    power_on_head_view
    reset_services_after_boot "$STATE/head"
}

# The run's wind-down unmounted the drive; a person plugs it in again for
# the next run, and the head mounts it.
head_plug_drive() {
    head_drive_mounted || in_unit head mount --bind -o ro "$STATE/drive" /root/USB_MOUNT
}

head_pull_drive() {
    in_unit head umount /root/USB_MOUNT
}

head_drive_mounted() {
    awk '$5 == "/root/USB_MOUNT" { found = 1 } END { exit !found }' "/proc/$(unit_pid head)/mountinfo"
}

head_installed_version() {
    dpkg-query --admindir="$STATE/head/root/var/lib/dpkg" -W -f='${Version}' "$1" 2>/dev/null
}

head_installed_status() {
    dpkg-query --admindir="$STATE/head/root/var/lib/dpkg" -W -f='${Status}' "$1" 2>/dev/null
}

head_dpkg_audit() {
    dpkg --admindir="$STATE/head/root/var/lib/dpkg" --audit 2>&1
}

head_dpkg_log() {
    cat "$STATE/head/root/var/log/dpkg.log"
}

# The sandbox lives in the host's page cache, which a cut of the unit keeps.
head_cut_keeps_unwritten() {
    return 0
}

head_package_database() {
    echo "the head's sandbox"
}

head_wind_down_journal() {
    printf 'stop\tdruv\tdrive=mounted\nstart\tdruv\tdrive=unmounted\nstop\tdruv-updater\tdrive=unmounted\n'
}

# The fake service manager's journal is all there is, judged above.
head_judge_journal() {
    return 0
}

# The head's unit is one of lib/namespaces.sh's, recorded there.
head_processes_ever() {
    return 0
}

# stop_units ends the head's unit with the module's.
head_stop() {
    return 0
}
