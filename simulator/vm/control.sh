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
