# shellcheck shell=bash
# The head as a virtual machine: Debian 12 booted under QEMU's software
# emulation from the image of vm/build-head-image, the helpers of
# heads/vm.sh. The emulator runs in
# a network namespace of its own, the link namespace: it holds the tap device
# "eth0" that is the module's end of the instrument's internal link, and the
# forwarded ssh port (on that namespace's loopback) through which the
# simulator controls the head. Nothing of the emulator reaches the host's
# network. QMP (a unix socket) plugs and pulls the stick, reads the screen
# and sends the pointer's events.

# shellcheck source=/dev/null
source "$SIM_DIR/vm/control.sh"
# The image of the head's architecture (HEAD_ARCH, set when the kind is
# loaded): build/head-image or build/head-image-armhf.
HEAD_IMAGE_DIR=${HEAD_IMAGE_DIR:-}

VM_DIR=""
VM_PID=""
VM_BOOT_SECONDS=""
LINK_PID=""
SSH_MASTER_PID=""
# "yes" after a cold boot with the stick left in, until it is plugged in
# again: the stick's trigger started the run by itself.
VM_STICK_LEFT_IN=no
# Every process of the VM head the run ever started, for the clean-up check.
VM_PIDS_EVER=()

# The link namespace, held by a process of its own so that the module's
# power cuts (which end the module's namespaces) leave the link in place.
vm_start_link_namespace() {
    unshare --net -- "$SIM_DIR/lib/unit-init" </dev/null >/dev/null 2>&1 &
    LINK_PID=$!
    VM_PIDS_EVER+=("$LINK_PID")
    wait_until 5 link_namespace_made || die "the link namespace did not start"
    in_link ip link set lo up
    in_link ip tuntap add dev eth0 mode tap
}

link_namespace_made() {
    local own theirs
    own=$(readlink /proc/self/ns/net)
    theirs=$(readlink "/proc/$LINK_PID/ns/net" 2>/dev/null) || return 1
    [[ $theirs != "$own" ]]
}

in_link() {
    nsenter --net="/proc/$LINK_PID/ns/net" -- "$@"
}

# Starts the head from the run's disk: "snapshot" loads the booted machine
# saved in it, "cold" boots it as after a power cut, "cold-with-stick" with
# the run's stick in its USB port. A head whose clock is lost boots with its
# real-time clock at HEAD_CLOCK; one booted cold with a display of the size
# HEAD_SCREEN. Waits until its sshd answers.
vm_boot() {
    local how=$1 started=$SECONDS arguments screen=${HEAD_SCREEN:-}
    [[ $how != snapshot ]] || screen=""
    mapfile -t arguments < <(vm_machine_arguments "$VM_DIR/disk.qcow2" "$VM_DIR" "$screen")
    [[ $how == snapshot ]] && arguments+=(-loadvm booted)
    [[ $how == cold-with-stick ]] && mapfile -t -O "${#arguments[@]}" arguments < <(vm_stick_arguments "$VM_DIR/stick.img")
    [[ -z ${HEAD_CLOCK:-} || $how == snapshot ]] || arguments+=(-rtc "base=$(date -u -d "${HEAD_CLOCK#@}" +%Y-%m-%dT%H:%M:%S)")
    rm -f "$VM_DIR/qmp.sock" "$VM_DIR/ssh.sock"
    # nsenter becomes the emulator: its PID is the emulator's.
    nsenter --net="/proc/$LINK_PID/ns/net" -- "$(vm_emulator)" "${arguments[@]}" \
        </dev/null >>"$VM_DIR/qemu.log" 2>&1 &
    VM_PID=$!
    VM_PIDS_EVER+=("$VM_PID")
    local limit=300
    [[ $how == snapshot ]] && limit=60
    until vm_connect; do
        kill -0 "$VM_PID" 2>/dev/null || {
            say "the emulator ended; see $VM_DIR/qemu.log"
            return 1
        }
        ((SECONDS - started < limit)) || {
            say "the head did not answer ssh within $limit s"
            return 1
        }
        sleep 1
    done
    VM_BOOT_SECONDS=$((SECONDS - started))
}

# The control connection, reused by every later command.
vm_connect() {
    in_link ssh -f -N -M -S "$VM_DIR/ssh.sock" -o ControlPersist=yes -o BatchMode=yes -o ConnectTimeout=5 \
        -o StrictHostKeyChecking=yes -o "UserKnownHostsFile=$HEAD_IMAGE_DIR/ssh/known_hosts" \
        -o IdentitiesOnly=yes -i "$HEAD_IMAGE_DIR/ssh/control" -o LogLevel=ERROR \
        -p "$VM_SSH_PORT" root@127.0.0.1 2>/dev/null || return 1
    SSH_MASTER_PID=$(ssh -S "$VM_DIR/ssh.sock" -O check root@127.0.0.1 2>&1 | sed -n 's/.*pid=\([0-9]*\).*/\1/p')
    VM_PIDS_EVER+=("$SSH_MASTER_PID")
}

vm_hmp() {
    vm_qmp human-monitor-command "$(jq -nc --arg line "$1" '{"command-line": $line}')"
}

# Ends the emulator after the guest's last writes (the snapshot's).
vm_power_off() {
    vm_qmp quit >/dev/null 2>&1 || true
    wait_until 30 vm_ended || true
    vm_cut_power
}

vm_ended() {
    ! kill -0 "$VM_PID" 2>/dev/null
}

# Power cut: the emulator dies at once; what the guest had not written to
# its disk is lost. The control connection goes with it.
vm_cut_power() {
    end_process "$VM_PID"
    VM_PID=""
    end_process "$SSH_MASTER_PID"
    SSH_MASTER_PID=""
}

# Ends the emulator, the control connection and the link namespace. Safe
# to call at any moment of a run, and more than once.
vm_teardown() {
    vm_cut_power
    end_process "$LINK_PID"
    LINK_PID=""
}

# SIGKILL to the process $1 (if any) and waits for it when it is a child.
end_process() {
    [[ -n $1 ]] || return 0
    kill -KILL "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
}

# The run's update drive as a USB stick $2 formatted as $3 (scenarios/
# defaults: STICK_FORMAT), made without mounting anything. $4 "debs": the
# drive's files; "no-debs": other files, as on a stick that is not an update
# drive. An exFAT stick is only formatted here: vm_fill_stick_in_head writes
# its files.
vm_make_stick() {
    local drive=$1 image=$2 format=$3 holds=$4 size_mb
    # FAT32 needs 65525 clusters: with clusters of one sector, 33 MB.
    size_mb=$(($(du -sm "$drive" | cut -f1) + 48))
    rm -f "$image"
    truncate -s "${size_mb}M" "$image"
    local partition=$image.partition partition_type
    case $format in
    fat32) partition_type=c ;;
    fat16) partition_type=e ;;
    exfat) partition_type=7 ;;
    fat32-whole)
        mkfs.vfat -F 32 -s 1 -I -n UPDATE "$image" >/dev/null
        vm_copy_to_fat "$image" "$drive" "$holds"
        return
        ;;
    esac
    echo "start=2048, type=$partition_type" | sfdisk -q "$image"
    truncate -s "$((size_mb - 1))M" "$partition"
    case $format in
    fat32) mkfs.vfat -F 32 -s 1 -n UPDATE "$partition" >/dev/null ;;
    fat16) mkfs.vfat -F 16 -n UPDATE "$partition" >/dev/null ;;
    exfat) mkfs.exfat -L UPDATE "$partition" >/dev/null ;;
    esac
    [[ $format == exfat ]] || vm_copy_to_fat "$partition" "$drive" "$holds"
    dd if="$partition" of="$image" bs=1M seek=1 conv=notrunc status=none
    rm -f "$partition"
}

# The stick's files into the FAT file system of image $1.
vm_copy_to_fat() {
    local image=$1 drive=$2 holds=$3
    if [[ $holds == debs ]]; then
        MTOOLS_SKIP_CHECK=1 mcopy -s -i "$image" "$drive/debs" ::/
    else
        vm_other_files | MTOOLS_SKIP_CHECK=1 mcopy -i "$image" - ::/NOTES.TXT
    fi
}

# What a stick that is not an update drive holds: a note.
vm_other_files() {
    printf 'Measurements of %s, copied for the office. No software here.\r\n' "$(date -u +%F)"
}

# An exFAT stick's files are written by the head itself: this machine may
# not have exFAT in its kernel, and mounts nothing of its own. The stick is
# plugged in, its trigger finds no debs/ on the empty file system and lets
# go of it, the head mounts it elsewhere, the files arrive through the
# control connection, and the stick is pulled out again. The journal of the
# run begins later.
vm_fill_stick_in_head() {
    local drive=$1 holds=$2
    "$SIM_DIR/vm/stick" plug "$VM_DIR"
    vm_wait_until 60 vm_ssh "systemctl is-active -q quarn-update-trigger@sda1 && ! findmnt -n /root/USB_MOUNT >/dev/null" ||
        die "the head did not take the exFAT stick; see head-console.log"
    local unpack="tar -x -C /run/stick-filling"
    [[ $holds == debs ]] || unpack="cat >/run/stick-filling/NOTES.TXT"
    {
        if [[ $holds == debs ]]; then tar -C "$drive" -c debs; else vm_other_files; fi
    } | vm_ssh "set -e; mkdir -p /run/stick-filling; mount -t exfat /dev/sda1 /run/stick-filling;
        $unpack; umount /run/stick-filling; rmdir /run/stick-filling" ||
        die "the head could not write the exFAT stick's files"
    "$SIM_DIR/vm/stick" pull "$VM_DIR"
}

# The head's clock at the run's start read a date before the signing date
# of the signed index $1.
vm_clock_before_signing() {
    local signed
    signed=$(sed -n 's/^Date: //p' "$1")
    [[ -n $signed ]] && ((${RUN_SINCE%.*} < $(date -u -d "$signed" +%s)))
}

vm_updater_stopped() {
    [[ $(vm_ssh "systemctl show -P ActiveState druv-updater") =~ ^(inactive|failed)$ ]]
}

# As wait_until, asking once a second: each question costs the emulated
# head a process.
vm_wait_until() {
    local seconds=$1 waited=0
    shift
    until "$@"; do
        ((waited++ < seconds)) || return 1
        sleep 1
    done
}

# The head's screen is in the mode $1 (WIDTHxHEIGHT): the display's own
# size, which Xorg took at the cold boot.
vm_check_screen() {
    local size=$1
    vm_ssh "DISPLAY=:0 XAUTHORITY=/home/x_user/.Xauthority xrandr | grep -q 'current ${size/x/ x }'" ||
        die "the head's screen is not $size: $(vm_ssh "DISPLAY=:0 XAUTHORITY=/home/x_user/.Xauthority xrandr | head -n 2")"
    say "the head's screen is $size"
}

# The head's time before each run: the run's part of the journal follows it.
RUN_SINCE=""

# The environment of a front end on the host: it reaches the head through
# the control connection and QMP (heads/vm.front-end.sh). $1: where it
# leaves its files; $2: "yes" when the stick was left in through a cold boot
# (the trigger started the run; nobody plugs it in).
vm_front_end_environment() {
    local run_output=$1 left_in=$2
    printf '%s\n' \
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
        "HOME=$VM_DIR" \
        "LANG=C.UTF-8" \
        "SIM_DIR=$SIM_DIR" \
        "SIM_HEAD=$HEAD_KIND" \
        "SIM_VM_DIR=$VM_DIR" \
        "SIM_VM_LINK=$LINK_PID" \
        "SIM_OUTPUT=$run_output" \
        "SIM_STICK_LEFT_IN=$left_in" \
        "TERM=${TERM:-dumb}"
}

vm_write_language() {
    vm_ssh "printf '[General]\nQuarnLanguage=%s\n' '$LANGUAGE' >/home/quarn/language.ini"
}

# The service notes of the run (the simulator's journal form) into $1 and
# the head's whole journal since the run began into $2; with $3 ("-1"),
# those of the boot before this one.
vm_collect_journal() {
    local notes=$1 journal=$2 boot=${3:-0}
    vm_ssh "journalctl $(vm_run_window "$boot") -t service-note -o cat" >"$notes"
    vm_ssh "journalctl $(vm_run_window "$boot") --no-hostname" >"$journal"
}

# The head's journal of the run holds lines matching these patterns, in this
# order (the first match of each after the previous one).
systemd_order_is() {
    systemd_order_in "$OUTPUT/head.journal" "$@"
}

# The same for the journal file $1.
systemd_order_in() {
    local journal=$1
    shift
    awk -v patterns="$(printf '%s\n' "$@")" '
        BEGIN { n = split(patterns, want, "\n") - 1; i = 1 }
        i <= n && $0 ~ want[i] { i++ }
        END { exit i <= n }' "$journal"
}
