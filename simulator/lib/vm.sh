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

HEAD_IMAGE_DIR=${HEAD_IMAGE_DIR:-$PROJECT_DIR/build/head-image}
# shellcheck source=/dev/null
source "$SIM_DIR/vm/control.sh"

VM_DIR=""
VM_PID=""
VM_BOOT_SECONDS=""
LINK_PID=""
SSH_MASTER_PID=""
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
# saved in it, "cold" boots it as after a power cut. Waits until its sshd
# answers.
vm_boot() {
    local how=$1 started=$SECONDS arguments
    mapfile -t arguments < <(vm_machine_arguments "$VM_DIR/disk.qcow2" "$VM_DIR")
    [[ $how == snapshot ]] && arguments+=(-loadvm booted)
    rm -f "$VM_DIR/qmp.sock" "$VM_DIR/ssh.sock"
    # nsenter becomes the emulator: its PID is the emulator's.
    nsenter --net="/proc/$LINK_PID/ns/net" -- qemu-system-x86_64 "${arguments[@]}" \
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

# The run's update drive as a USB stick: one FAT partition holding the
# drive's files, made without mounting anything.
vm_make_stick() {
    local drive=$1 image=$2 size_mb
    size_mb=$(($(du -sm "$drive" | cut -f1) + 40))
    rm -f "$image"
    truncate -s "${size_mb}M" "$image"
    echo 'start=2048, type=c' | sfdisk -q "$image"
    mkfs.vfat -n UPDATE --offset 2048 "$image" $(((size_mb * 1024) - 1024)) >/dev/null
    MTOOLS_SKIP_CHECK=1 mcopy -s -i "$image@@1M" "$drive/debs" ::/
}


# The head's time before each run: the run's part of the journal follows it.
RUN_SINCE=""

# The environment of a front end on the host: it reaches the head through
# the control connection and QMP (heads/vm.front-end.sh). $1: where it
# leaves its files.
vm_front_end_environment() {
    local run_output=$1
    printf '%s\n' \
        "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
        "HOME=$VM_DIR" \
        "LANG=C.UTF-8" \
        "SIM_DIR=$SIM_DIR" \
        "SIM_HEAD=vm" \
        "SIM_VM_DIR=$VM_DIR" \
        "SIM_VM_LINK=$LINK_PID" \
        "SIM_OUTPUT=$run_output" \
        "TERM=${TERM:-dumb}"
}

vm_write_language() {
    vm_ssh "printf '[General]\nQuarnLanguage=%s\n' '$LANGUAGE' >/home/quarn/language.ini"
}

# The service notes of the run (the simulator's journal form) into $1 and
# the head's whole journal since the run began into $2; with $3 ("-b -1"),
# those of the boot before this one.
vm_collect_journal() {
    local notes=$1 journal=$2 boot=${3:-}
    # shellcheck disable=SC2086
    vm_ssh "journalctl $boot --since=@$RUN_SINCE -t service-note -o cat" >"$notes"
    # shellcheck disable=SC2086
    vm_ssh "journalctl $boot --since=@$RUN_SINCE --no-hostname" >"$journal"
}

# The head's journal of the run holds lines matching these patterns, in this
# order (the first match of each after the previous one).
systemd_order_is() {
    awk -v patterns="$(printf '%s\n' "$@")" '
        BEGIN { n = split(patterns, want, "\n") - 1; i = 1 }
        i <= n && $0 ~ want[i] { i++ }
        END { exit i <= n }' "$OUTPUT/head.journal"
}
