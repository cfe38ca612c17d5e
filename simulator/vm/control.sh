# shellcheck shell=bash
# The simulator's two channels to the VM head, for the instrument
# (lib/vm.sh) and for a front-end driver (heads/vm.front-end.sh) alike: ssh
# through the control connection (the forwarded port on the loopback of
# the link namespace, held by process $LINK_PID) and QMP, both below the
# run's VM directory $VM_DIR.

# shellcheck source=/dev/null
source "$SIM_DIR/vm/machine.sh"

# A command on the head, as root, through the control connection.
vm_ssh() {
    nsenter --net="/proc/$LINK_PID/ns/net" -- ssh -S "$VM_DIR/ssh.sock" -o ControlMaster=no -o BatchMode=yes \
        -p "$VM_SSH_PORT" root@127.0.0.1 "$@"
}

# One QMP command, $1, with the arguments $2 (a JSON object), if any.
vm_qmp() {
    "$SIM_DIR/vm/qmp" "$VM_DIR/qmp.sock" "$@"
}

# journalctl's options for the run's part of the journal: the boot $1
# ("-1": the one before; default: this one), from RUN_SINCE (the head's
# time when the run began) on. Only a boot's own entries are in its order
# of time: an earlier boot may have dated its entries by a clock decades
# ahead of this one's.
vm_run_window() {
    printf -- '-b %s --since=@%s' "${1:-0}" "${RUN_SINCE:-0}"
}

# The head's time (seconds with microseconds, as journalctl's --since takes
# it after "@") of the first start of druv-updater in the part of the
# journal that the options $1 select; nothing when there is none.
vm_first_updater_start() {
    vm_ssh "journalctl $1 -t service-note -o short-unix --no-hostname" 2>/dev/null |
        awk '$3 == "start" && $4 == "druv-updater" { print $1; exit }'
}

# When this boot's druv-updater began, once it has begun: a run started by
# the stick's trigger at boot. Waits for it up to 5 minutes.
vm_updater_started_at() {
    local waited=0 started
    while ((waited++ < 300)); do
        started=$(vm_first_updater_start -b)
        if [[ -n $started ]]; then
            echo "$started"
            return 0
        fi
        sleep 1
    done
    return 1
}
