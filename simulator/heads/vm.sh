# shellcheck shell=bash
# The head as a virtual machine (instrument --head vm): Debian 12 booted
# under QEMU's software emulation from the image of vm/build-head-image,
# with systemd, udev, the updater's packages installed with apt and the
# stick's trigger. The module stays the namespace unit it is, joined to the
# link namespace that holds the emulator. Its helpers: lib/vm.sh. The
# operations are described in lib/head-kind.sh.

head_check() {
    require_tools qemu-system-x86_64 qemu-img socat jq sfdisk mkfs.vfat mcopy
    [[ -f $HEAD_IMAGE_DIR/golden.qcow2 ]] ||
        die "no head image in $HEAD_IMAGE_DIR; simulator/vm/build-head-image makes it"
    [[ $HEAD_KEYRING == installed ]] || die "$SCENARIO: the head image always carries the package's keyring"
    [[ $HEAD_LISTS == intact ]] || die "$SCENARIO: the VM head tears its lists by a real power cut only"
    [[ $RUN_SHELL == false ]] || die "--shell: ssh to the head is not offered with --head vm"
    [[ -z $HOST_DISPLAY ]] || die "--host-display: the VM head has a screen of its own"
}

# The image's package is installed on the head; the image's drive-signing
# key signs the drive, and its packages trust it.
head_own_delivery() {
    local deb
    deb=$(ls "$HEAD_IMAGE_DIR"/packages/quarn-updater_*.deb | grep -v dbgsym | head -n 1)
    printf '%s %s\n' "$deb" "$HEAD_IMAGE_DIR/signing"
}

# The head is the image: nothing to build on the host but the run's disk
# and the stick.
head_build() {
    # The drive is signed: the key's agent is not needed any more.
    GNUPGHOME=$HEAD_IMAGE_DIR/signing gpgconf --kill all
    VM_DIR=$STATE/vm
    mkdir -p "$VM_DIR" "$STATE/head/services"
    : >"$OUTPUT/vm-times"
    : >"$STATE/head/services/journal"
    cp --reflink=auto "$HEAD_IMAGE_DIR/golden.qcow2" "$VM_DIR/disk.qcow2"
    vm_make_stick "$STATE/drive" "$VM_DIR/stick.img"
}

# The module knows the image's head key; the head knows the module's host key.
head_write_ssh_access() {
    local module=$STATE/module
    cp "$HEAD_IMAGE_DIR/ssh/module-host" "$module/ssh/ssh_host_ed25519_key"
    cp "$HEAD_IMAGE_DIR/ssh/module-host.pub" "$module/ssh/ssh_host_ed25519_key.pub"
    cp "$HEAD_IMAGE_DIR/ssh/head.pub" "$module/ssh/authorized_keys"
}

# The image has them.
head_install_point_hooks() {
    return 0
}

head_start() {
    vm_start_link_namespace
}

# The module's end of the link is the tap device "eth0" of the link
# namespace.
head_module_network() {
    printf '/proc/%s/ns/net' "$LINK_PID"
}

head_link() {
    return 0
}

head_boot() {
    vm_boot snapshot || die "the head did not start from its snapshot; see qemu.log in the output"
    say "the head answered $VM_BOOT_SECONDS s after loading its snapshot"
    echo "restore $VM_BOOT_SECONDS" >>"$OUTPUT/vm-times"
    record_units
    # The snapshot's clock stopped when it was saved.
    vm_ssh "date -u -s @$(date +%s) >/dev/null"
    vm_write_language
}

# The image's package, installed with apt when the image was made.
head_install_package() {
    return 0
}

# Refused by head_check: only a real power cut tears them here.
head_tear_drive_lists() {
    die "the VM head tears its lists by a real power cut only"
}

# The head's announcements are seen through ssh under emulation: the armed
# point waits longer, so that the event still falls inside its step.
head_point_window_seconds() {
    echo 5
}

head_arm_point() {
    vm_ssh "echo $2 >/var/lib/instrument-points/$1.armed"
}

# The head's points are asked over ssh, which costs the emulated head a
# process each time: at most once a second, well inside the point's window.
LAST_HEAD_POLL_MS=0
head_point_reached() {
    local point=$1 now_ms=$((${EPOCHREALTIME/./} / 1000))
    ((now_ms - LAST_HEAD_POLL_MS >= 1000)) || return 1
    LAST_HEAD_POLL_MS=$now_ms
    if [[ $point == module-wait ]]; then
        vm_ssh "journalctl --since=@$RUN_SINCE _SYSTEMD_UNIT=druv-updater.service -o cat | grep -q 'Starts sleeping for 13mins'"
    else
        vm_ssh "test -e /var/lib/instrument-points/$point"
    fi
}

head_run_begins() {
    RUN_SINCE=$(vm_ssh "date +%s")
}

# The front end runs on the host and reaches the head through the control
# connection and the emulator's QMP socket. In a session of its own: a power
# cut of the head ends it with the head.
head_run() {
    local run_output=$1 environment
    shift
    mapfile -t environment < <(vm_front_end_environment "$run_output")
    exec setsid env -i "${environment[@]}" "$@"
}

# The service notes of the run and the head's whole journal since it began.
head_run_ended() {
    local run_output=$1
    head_alive || return 0
    vm_ssh "journalctl --sync"
    vm_collect_journal "$STATE/head/services/journal" "$run_output/head.journal"
}

head_alive() {
    ! vm_ended
}

# The front end dies with the head, before it could see the head gone.
head_cut_power() {
    local run_pid=$1
    [[ -n $run_pid ]] && kill -KILL -- "-$run_pid" 2>/dev/null
    vm_cut_power
}

# The head boots cold from the same disk; its journal then shows what the
# cut run left on the disk.
head_power_on_again() {
    local cut_run=$1
    say "the head boots again from its disk (software emulation: a minute or two)"
    vm_boot cold || die "the head did not boot after the power cut; see head-console.log in the output"
    say "the head answered $VM_BOOT_SECONDS s after the cold boot"
    echo "cold-boot $VM_BOOT_SECONDS" >>"$OUTPUT/vm-times"
    record_units
    vm_write_language
    vm_collect_journal "$STATE/head/services/journal" "$cut_run/head.journal" "-b -1" 2>/dev/null || true
}

# The front end plugs the stick in for each run.
head_plug_drive() {
    return 0
}

# The stick leaves the USB port; systemd stops the mount that went with it.
head_pull_drive() {
    "$SIM_DIR/vm/stick" pull "$VM_DIR"
}

head_drive_mounted() {
    vm_ssh "findmnt -n /root/USB_MOUNT >/dev/null"
}

head_installed_version() {
    vm_ssh "dpkg-query -W -f='\${Version}' $1" 2>/dev/null
}

head_installed_status() {
    vm_ssh "dpkg-query -W -f='\${Status}' $1" 2>/dev/null
}

head_dpkg_audit() {
    vm_ssh "dpkg --audit" 2>&1
}

head_dpkg_log() {
    vm_ssh "cat /var/log/dpkg.log"
}

# A real disk: what the page cache held is lost.
head_cut_keeps_unwritten() {
    return 1
}

head_package_database() {
    echo "the head's dpkg database"
}

# The updater's service started by the stick, druv stopped with the drive
# mounted, started again after the drive was unmounted, then the updater's
# service stopped.
head_wind_down_journal() {
    printf 'start\tdruv-updater\tdrive=mounted\nstop\tdruv\tdrive=mounted\nstart\tdruv\tdrive=unmounted\nstop\tdruv-updater\tdrive=unmounted\n'
}

# The journal read as systemd and the kernel wrote it: the same order of the
# services in systemd's own messages, and a pulled stick seen by the kernel
# before druv started again.
head_judge_journal() {
    check "systemd started druv-updater, stopped druv, started druv, then stopped druv-updater" \
        systemd_order_is "Started druv-updater.service" "Stopped druv.service" "Started druv.service" "Stopped druv-updater.service"
    if [[ -n $DRIVE_PULLED_AT ]]; then
        check "the head's kernel saw the stick pulled out before druv started" \
            systemd_order_is "usb [0-9-]*: USB disconnect" "Started druv.service"
    fi
}

head_processes_ever() {
    printf '%s' "${VM_PIDS_EVER[*]}"
}

# The head's console and the emulator's messages outlive the run's state.
head_stop() {
    vm_teardown
    [[ -z $VM_DIR ]] || cp "$VM_DIR/console.log" "$OUTPUT/head-console.log" 2>/dev/null
    [[ -z $VM_DIR ]] || cp "$VM_DIR/qemu.log" "$OUTPUT/qemu.log" 2>/dev/null
    return 0
}
