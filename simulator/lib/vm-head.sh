# shellcheck shell=bash
# The instrument with the VM head (instrument --head vm). Sourced after the
# other parts (and lib/vm.sh), these take the place of the namespace head's
# steps; the module stays the namespace unit it is, joined to the link
# namespace that holds the emulator.

VM_BOOT_SECONDS=""
CURRENT_RUN_PID=""
# The head's announcements are seen through ssh under emulation: the armed
# point waits longer, so that the event still falls inside its step.
POINT_WINDOW_SECONDS=5

check_vm_head() {
    require_tools qemu-system-x86_64 qemu-img socat sfdisk mkfs.vfat mcopy
    [[ -f $HEAD_IMAGE_DIR/golden.qcow2 ]] ||
        die "no head image in $HEAD_IMAGE_DIR; scripts/build-head-image makes it"
    [[ $HEAD_KEYRING == installed ]] || die "$SCENARIO: the head image always carries the package's keyring"
    [[ $HEAD_LISTS == intact ]] || die "$SCENARIO: the VM head tears its lists by a real power cut only"
    [[ $RUN_SHELL == false ]] || die "--shell: ssh to the head is not offered with --head vm"
    [[ -z $HOST_DISPLAY ]] || die "--host-display: the VM head has a screen of its own"
    # The image's drive-signing key signs the drive; its packages trust it.
    PACKAGE_DEB=$(ls "$HEAD_IMAGE_DIR"/packages/quarn-updater_*.deb | grep -v dbgsym | head -n 1)
    SIGNING_HOME=$HEAD_IMAGE_DIR/signing
}

# The head is the image: nothing to build on the host but the run's disk.
build_head() {
    # The drive is signed: the key's agent is not needed any more.
    GNUPGHOME=$SIGNING_HOME gpgconf --kill all
    VM_DIR=$STATE/vm
    mkdir -p "$VM_DIR" "$STATE/head/services"
    : >"$OUTPUT/vm-times"
    : >"$STATE/head/services/journal"
    cp --reflink=auto "$HEAD_IMAGE_DIR/golden.qcow2" "$VM_DIR/disk.qcow2"
    vm_make_stick "$STATE/drive" "$VM_DIR/stick.img"
}

# The module knows the image's head key; the head knows the module's host key.
write_ssh_access() {
    cp "$HEAD_IMAGE_DIR/ssh/module-host" "$STATE/module/ssh/ssh_host_ed25519_key"
    cp "$HEAD_IMAGE_DIR/ssh/module-host.pub" "$STATE/module/ssh/ssh_host_ed25519_key.pub"
    cp "$HEAD_IMAGE_DIR/ssh/head.pub" "$STATE/module/ssh/authorized_keys"
}

# The head's announcements are in the image; the module's as before.
install_point_hooks() {
    install -d -m 0755 "$(points_dir module)"
    install -m 0755 "$SIM_DIR/points/announce" "$(points_dir module)/announce"
}

start_units() {
    vm_start_link_namespace
    start_unit module MODULE_INIT_PID
}

# The module's unit lives in the link namespace (the module's end of the
# link is the tap device there), with mount and process namespaces of its own.
unit_namespaces() {
    [[ $1 == module ]] || die "the VM head is no namespace unit"
    shift
    exec nsenter --net="/proc/$LINK_PID/ns/net" -- unshare --mount --pid --fork --propagation private --mount-proc -- "$@"
}

record_units() {
    printf 'state %s\nprocesses %s\n' "$STATE" "${UNIT_PIDS_EVER[*]} ${VM_PIDS_EVER[*]}" >"$OUTPUT/instrument.units"
}

# The module's address on its end of the link; a module powered on again
# finds the link as it was.
link_units() {
    in_module ip addr replace 192.168.9.2/24 dev eth0
    [[ $MODULE_LINK == up ]] && in_module ip link set eth0 up
    return 0
}

boot_head() {
    vm_boot snapshot || die "the head did not start from its snapshot; see qemu.log in the output"
    say "the head answered $VM_BOOT_SECONDS s after loading its snapshot"
    echo "restore $VM_BOOT_SECONDS" >>"$OUTPUT/vm-times"
    record_units
    # The snapshot's clock stopped when it was saved.
    vm_ssh "date -u -s @$(date +%s) >/dev/null"
    vm_ssh "printf '[General]\nQuarnLanguage=%s\n' '$LANGUAGE' >/home/quarn/language.ini"
}

install_package_on_head() {
    return 0
}

arm_point() {
    [[ $1 == module-wait ]] && return 0
    if [[ $(unit_of_point "$1") == head ]]; then
        vm_ssh "echo $POINT_WINDOW_SECONDS >/var/lib/instrument-points/$1.armed"
    else
        echo "$POINT_WINDOW_SECONDS" >"$(points_dir module)/$1.armed"
    fi
}

# The head's points are asked over ssh, which costs the emulated head a
# process each time: at most once a second, well inside the point's window.
LAST_HEAD_POLL_MS=0
point_reached() {
    local point=$1
    case $point in
    upload | install-script)
        [[ -e $(points_dir module)/$point ]]
        return
        ;;
    esac
    local now_ms=$((${EPOCHREALTIME/./} / 1000))
    ((now_ms - LAST_HEAD_POLL_MS >= 1000)) || return 1
    LAST_HEAD_POLL_MS=$now_ms
    if [[ $point == module-wait ]]; then
        vm_ssh "journalctl --since=@$RUN_SINCE _SYSTEMD_UNIT=druv-updater.service -o cat | grep -q 'Starts sleeping for 13mins'"
    else
        vm_ssh "test -e /var/lib/instrument-points/$point"
    fi
}

# The front end runs on the host and reaches the head through the control
# connection and the emulator's QMP socket. In a session of its own: a power
# cut of the head ends it with the head.
run_once() {
    local run_output=$1 environment
    shift
    mkdir -p "$run_output"
    mapfile -t environment < <(head_environment "$run_output")
    exec setsid env -i "${environment[@]}" "$@" "${COMMAND[@]}"
}

head_environment() {
    local run_output=${1:-$OUTPUT}
    printf '%s\n' \
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
        "HOME=$STATE/vm" \
        "LANG=C.UTF-8" \
        "SIM_DIR=$SIM_DIR" \
        "SIM_HEAD=vm" \
        "SIM_VM_DIR=$VM_DIR" \
        "SIM_VM_LINK=$LINK_PID" \
        "SIM_OUTPUT=$run_output" \
        "TERM=${TERM:-dumb}"
}

cut_unit() {
    local name=$1
    if [[ $name == module ]]; then
        kill -KILL "$MODULE_INIT_PID" 2>/dev/null
        wait "${UNIT_UNSHARE_PID[module]}" 2>/dev/null
        unset "UNIT_UNSHARE_PID[module]"
        MODULE_INIT_PID=""
        return 0
    fi
    # The front end dies with the head, before it could see the head gone.
    [[ -n $CURRENT_RUN_PID ]] && kill -KILL -- "-$CURRENT_RUN_PID" 2>/dev/null
    vm_cut_power
}

# After a power cut the head boots cold from the same disk; its journal then
# shows what the cut run left on the disk.
power_on_head_again() {
    say "the head boots again from its disk (software emulation: a minute or two)"
    vm_boot cold || die "the head did not boot after the power cut; see head-console.log in the output"
    say "the head answered $VM_BOOT_SECONDS s after the cold boot"
    echo "cold-boot $VM_BOOT_SECONDS" >>"$OUTPUT/vm-times"
    record_units
    vm_ssh "printf '[General]\nQuarnLanguage=%s\n' '$LANGUAGE' >/home/quarn/language.ini"
    vm_ssh "journalctl -b -1 --since=@$RUN_SINCE -t service-note -o cat" >"$STATE/head/services/journal" 2>/dev/null || true
    vm_ssh "journalctl -b -1 --since=@$RUN_SINCE --no-hostname" >"$OUTPUT/cut-run/head.journal" 2>/dev/null || true
}

# The front end plugs the stick in for each run.
plug_drive_in_again() {
    return 0
}

drive_mounted_in_head() {
    vm_ssh "findmnt -n /root/USB_MOUNT >/dev/null"
}

installed_version() {
    vm_ssh "dpkg-query -W -f='\${Version}' $1" 2>/dev/null
}

installed_status() {
    vm_ssh "dpkg-query -W -f='\${Status}' $1" 2>/dev/null
}

sandbox_dpkg_audit_clean() {
    local findings
    findings=$(vm_ssh "dpkg --audit" 2>&1) || return 1
    [[ -z $findings ]] || {
        printf '%s\n' "$findings" >>"$OUTPUT/verdict.txt"
        return 1
    }
}

sandbox_dpkg_upgraded() {
    vm_ssh "grep -qs ' upgrade $1:all $2 $3\$' /var/log/dpkg.log"
}

# dpkg syncs its database but not its log: a power cut of the head takes the
# log lines not yet written back with the page cache (the database,
# judged above, holds the upgrade). The verdict says so instead of judging.
dpkg_log_judged() {
    vm_ssh "cat /var/log/dpkg.log" >"$OUTPUT/head-dpkg.log" 2>/dev/null
    [[ $POWER_CUT == head:* ]] || return 0
    printf 'note  the head'"'"'s dpkg log is not judged after a power cut of the head (head-dpkg.log: what survived)\n' \
        >>"$OUTPUT/verdict.txt"
    return 1
}

# The head's time before each run: the run's part of the journal follows it.
RUN_SINCE=""
eval "namespace_$(declare -f run_with_events)"
run_with_events() {
    RUN_SINCE=$(vm_ssh "date +%s")
    local status=0
    namespace_run_with_events "$@" || status=$?
    [[ -n $VM_PID ]] && collect_head_journal "$1"
    return "$status"
}

# The service notes of the run (the simulator's journal form) and the head's
# whole journal since the run began.
collect_head_journal() {
    local run_output=$1
    vm_ssh "journalctl --sync"
    vm_ssh "journalctl --since=@$RUN_SINCE -t service-note -o cat" >"$STATE/head/services/journal"
    vm_ssh "journalctl --since=@$RUN_SINCE --no-hostname" >"$run_output/head.journal"
}

eval "namespace_$(declare -f stop_units)"
stop_units() {
    namespace_stop_units
    vm_teardown
    # The head's console and the emulator's messages outlive the run's state.
    [[ -z $VM_DIR ]] || cp "$VM_DIR/console.log" "$OUTPUT/head-console.log" 2>/dev/null
    [[ -z $VM_DIR ]] || cp "$VM_DIR/qemu.log" "$OUTPUT/qemu.log" 2>/dev/null
    return 0
}

units_alive() {
    local pid
    for pid in "$MODULE_INIT_PID" "$VM_PID" "$LINK_PID"; do
        [[ -n $pid && -e /proc/$pid ]] && return 0
    done
    return 1
}

# The VM's journal: the updater's service started by the stick, druv stopped
# with the drive mounted, started again after the drive was unmounted, then
# the updater's service stopped.
WIND_DOWN_JOURNAL=$'start\tdruv-updater\tdrive=mounted\nstop\tdruv\tdrive=mounted\nstart\tdruv\tdrive=unmounted\nstop\tdruv-updater\tdrive=unmounted\n'

# The stick leaves the USB port; systemd stops the mount that went with it.
pull_drive() {
    "$SIM_DIR/vm/stick" pull "$VM_DIR"
}

# The journal read as systemd and the kernel wrote it: the same order of the
# services in systemd's own messages, and a pulled stick seen by the kernel
# before druv started again.
eval "namespace_$(declare -f judge_services_and_drive)"
judge_services_and_drive() {
    namespace_judge_services_and_drive
    check "systemd started druv-updater, stopped druv, started druv, then stopped druv-updater" \
        systemd_order_is "Started druv-updater.service" "Stopped druv.service" "Started druv.service" "Stopped druv-updater.service"
    if [[ -n $DRIVE_PULLED_AT ]]; then
        check "the head's kernel saw the stick pulled out before druv started" \
            systemd_order_is "usb [0-9-]*: USB disconnect" "Started druv.service"
    fi
}

# The head's journal of the run holds lines matching these patterns, in this
# order (the first match of each after the previous one).
systemd_order_is() {
    awk -v patterns="$(printf '%s\n' "$@")" '
        BEGIN { n = split(patterns, want, "\n") - 1; i = 1 }
        i <= n && $0 ~ want[i] { i++ }
        END { exit i <= n }' "$OUTPUT/head.journal"
}
