# shellcheck shell=bash
# The head as a virtual machine (instrument --head vm): Debian 12 booted
# under QEMU's software emulation from the image of vm/build-head-image,
# with systemd, udev, the updater's packages installed with apt and the
# stick's trigger. The module stays the namespace unit it is, joined to the
# link namespace that holds the emulator. Its helpers: lib/vm.sh. The
# operations are described in lib/head-kind.sh. The kind "vm-armhf" is this
# head on the instrument's own architecture (HEAD_ARCH=armhf): an emulated
# ARM board booted from the armhf image.

head_check() {
    HEAD_IMAGE_DIR=${HEAD_IMAGE_DIR:-$(vm_default_image_dir)}
    require_tools "$(vm_emulator)" qemu-img socat jq sfdisk mkfs.vfat mkfs.exfat mcopy
    [[ -f $HEAD_IMAGE_DIR/golden.qcow2 ]] ||
        die "no head image in $HEAD_IMAGE_DIR; simulator/vm/build-head-image --arch $HEAD_ARCH makes it"
    [[ $HEAD_KEYRING == installed ]] || die "$SCENARIO: the head image always carries the package's keyring"
    [[ $HEAD_LISTS == intact ]] || die "$SCENARIO: the VM head tears its lists by a real power cut only"
    [[ $RUN_SHELL == false ]] || die "--shell: ssh to the head is not offered with --head vm"
    [[ -z $HOST_DISPLAY ]] || die "--host-display: the VM head has a screen of its own"
    [[ $HEAD_LOCALE == C.UTF-8 ]] || die "$SCENARIO: the head image has the locale C.UTF-8 alone"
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
    vm_make_stick "$STATE/drive" "$VM_DIR/stick.img" "$STICK_FORMAT" "$STICK_HOLDS"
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

# A head whose clock battery ran flat boots cold, its real-time clock at
# HEAD_CLOCK; one with another screen boots cold with a display of that size
# (Xorg takes the display's preferred mode only when it starts; a mode made
# added later with xrandr --newmode never appears, on either machine); any
# other starts from the booted machine saved in the image.
head_boot() {
    if [[ -n $HEAD_CLOCK || -n $HEAD_SCREEN ]]; then
        say "the head boots${HEAD_CLOCK:+ with its clock at ${HEAD_CLOCK#@}}${HEAD_SCREEN:+ with a $HEAD_SCREEN display} (software emulation: a minute or two)"
        vm_boot cold || die "the head did not boot; see head-console.log in the output"
        say "the head answered $VM_BOOT_SECONDS s after the cold boot"
        echo "cold-boot $VM_BOOT_SECONDS" >>"$OUTPUT/vm-times"
    else
        vm_boot snapshot || die "the head did not start from its snapshot; see qemu.log in the output"
        say "the head answered $VM_BOOT_SECONDS s after loading its snapshot"
        echo "restore $VM_BOOT_SECONDS" >>"$OUTPUT/vm-times"
        # The snapshot's clock stopped when it was saved. To the fraction of
        # a second: run-times compares the head's journal with the host.
        vm_ssh "date -u -s @$EPOCHREALTIME >/dev/null"
    fi
    record_units
    vm_write_language
    [[ -z $HEAD_SCREEN ]] || vm_check_screen "$HEAD_SCREEN"
    [[ $STICK_FORMAT != exfat ]] || vm_fill_stick_in_head "$STATE/drive" "$STICK_HOLDS"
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
        vm_ssh "journalctl $(vm_run_window) _SYSTEMD_UNIT=druv-updater.service -o cat | grep -q 'Starts sleeping for 13mins'"
    else
        vm_ssh "test -e /var/lib/instrument-points/$point"
    fi
}

# A stick left in through the cold boot has started the run already: it
# begins with the updater's service.
head_run_begins() {
    if [[ $VM_STICK_LEFT_IN == yes ]]; then
        RUN_SINCE=$(vm_updater_started_at) || die "the stick left in never started druv-updater; see head-console.log"
    else
        RUN_SINCE=$(vm_ssh "date +%s")
    fi
}

# The front end runs on the host and reaches the head through the control
# connection and the emulator's QMP socket. In a session of its own: a power
# cut of the head ends it with the head.
head_run() {
    local run_output=$1 environment
    shift
    mapfile -t environment < <(vm_front_end_environment "$run_output" "$VM_STICK_LEFT_IN")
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
    local cut_run=$1 how=cold
    if [[ $STICK_AFTER_POWER_CUT == left-in ]]; then
        say "the stick stays in; the head boots again from its disk (software emulation: a minute or two)"
        how=cold-with-stick
        VM_STICK_LEFT_IN=yes
    else
        say "the head boots again from its disk (software emulation: a minute or two)"
    fi
    vm_boot "$how" || die "the head did not boot after the power cut; see head-console.log in the output"
    say "the head answered $VM_BOOT_SECONDS s after the cold boot"
    echo "cold-boot $VM_BOOT_SECONDS" >>"$OUTPUT/vm-times"
    record_units
    vm_write_language
    vm_collect_journal "$STATE/head/services/journal" "$cut_run/head.journal" -1 2>/dev/null || true
}

# As the out-of-memory killer does: the main process alone, at once. The
# service manager then ends the rest of the service and runs its stop step;
# this returns when that and what it started (druv, without waiting) are
# done.
head_kill_updater() {
    vm_ssh "systemctl kill --signal=KILL --kill-whom=main druv-updater"
    vm_wait_until 120 vm_updater_stopped || die "druv-updater did not stop within 120 s of its process being killed"
    vm_wait_until 60 vm_ssh '[ -z "$(systemctl list-jobs --no-legend)" ]' ||
        die "the head's service manager still has jobs a minute after druv-updater stopped"
}

head_druv_running() {
    vm_ssh "systemctl is-active -q druv"
}

# The head's disk is left with $1 MB of room: a file takes the rest.
head_fill_disk() {
    local left_mb=$1
    vm_ssh "set -e; free=\$(( \$(stat -f -c '%a * %S' /) )); fallocate -l \$((free - $left_mb * 1024 * 1024)) /var/lib/instrument-filler; sync"
    say "the head's disk has $left_mb MB left"
}

head_make_room() {
    vm_ssh "rm -f /var/lib/instrument-filler; sync"
    say "room is made on the head's disk"
}

# The front end plugs the stick in for each run.
head_plug_drive() {
    VM_STICK_LEFT_IN=no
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
    if [[ $VM_STICK_LEFT_IN == yes ]]; then
        vm_ssh "journalctl -b --no-hostname" >"$OUTPUT/head-boot.journal"
        check "with the stick left in, druv-updater started after the boot: the display, druv, the boot's end" \
            systemd_order_in "$OUTPUT/head-boot.journal" "Started instrument-display.service" "Started druv.service" \
            "Reached target multi-user.target" "Starting druv-updater.service"
    fi
    # systemd advances a clock that reads before systemd's build date to
    # that date: the head's lost clock must still lag the drive's signing.
    if [[ -n $HEAD_CLOCK ]]; then
        check "the head's clock ($(date -u -d "@${RUN_SINCE%.*}" +%F)) read earlier than the drive's signing" \
            vm_clock_before_signing "$STATE/drive/debs/InRelease"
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
