# shellcheck shell=bash
# The instrument's two units as namespaces on this host: the head, where the
# updater runs, and the Vexa module. Each has its own network, mount and
# process namespace; a veth pair between them is the instrument's internal
# link and the only link either has. Nothing is configured in the host's own
# namespaces, so ending the units' first processes removes everything.

HEAD_INIT_PID=""
MODULE_INIT_PID=""
# The unshare process that holds each unit, by unit name.
declare -A UNIT_UNSHARE_PID=()
# Every first process and unshare process the instrument ever started.
UNIT_PIDS_EVER=()

# Starts the unit $1 and stores the PID of its first process in the
# variable named $2.
start_unit() {
    local name=$1
    local -n init_pid_of_unit=$2
    unit_namespaces "$name" "$SIM_DIR/lib/unit-init" </dev/null >>"$STATE/log/$name-unit.log" 2>&1 &
    local unshare_pid=$!
    UNIT_UNSHARE_PID[$name]=$unshare_pid
    wait_until 5 has_child "$unshare_pid" || die "the $name unit did not start"
    read -r init_pid_of_unit <"/proc/$unshare_pid/task/$unshare_pid/children" || true
    UNIT_PIDS_EVER+=("$init_pid_of_unit" "$unshare_pid")
    record_units
}

# Becomes the unshare that makes the unit $1's namespaces and runs the rest
# of the arguments in them (run in the background: its PID is unshare's).
unit_namespaces() {
    shift
    exec unshare --net --mount --pid --fork --propagation private --mount-proc -- "$@"
}

has_child() {
    local children=""
    read -r children 2>/dev/null <"/proc/$1/task/$1/children" || true
    [[ -n $children ]]
}

start_units() {
    start_unit head HEAD_INIT_PID
    start_unit module MODULE_INIT_PID
}

# Whoever checks that the instrument left nothing behind looks for these;
# a unit powered on again adds its new processes.
record_units() {
    printf 'state %s\nprocesses %s\n' "$STATE" "${UNIT_PIDS_EVER[*]}" >"$OUTPUT/instrument.units"
}

# The instrument's internal link, a veth pair, with its addresses. It goes
# with either unit, so a unit powered on again links anew.
link_units() {
    ip link add vexa0 netns "$HEAD_INIT_PID" type veth peer name eth0 netns "$MODULE_INIT_PID"
    in_head ip addr add 192.168.9.1/24 dev vexa0
    in_head ip link set vexa0 up
    in_module ip addr add 192.168.9.2/24 dev eth0
    [[ $MODULE_LINK == up ]] && in_module ip link set eth0 up
    return 0
}

# Power cut: the unit $1's first process dies, and every process of the unit
# with it, at once (SIGKILL, as when the battery is empty). What the unit
# wrote to its disk stays.
cut_unit() {
    local name=$1 init_pid
    init_pid=$(unit_init_pid "$name")
    [[ -n $init_pid ]] && kill -KILL "$init_pid" 2>/dev/null
    wait "${UNIT_UNSHARE_PID[$name]}" 2>/dev/null
    unset "UNIT_UNSHARE_PID[$name]"
    if [[ $name == head ]]; then HEAD_INIT_PID=""; else MODULE_INIT_PID=""; fi
    return 0
}

unit_init_pid() {
    if [[ $1 == head ]]; then echo "$HEAD_INIT_PID"; else echo "$MODULE_INIT_PID"; fi
}

in_head() {
    nsenter --target "$HEAD_INIT_PID" --mount --net --pid -- "$@"
}

in_module() {
    nsenter --target "$MODULE_INIT_PID" --mount --net --pid -- "$@"
}

# Ends both units: every process in them dies with their first process, and
# with the last process go their mounts, addresses and the link.
stop_units() {
    local pid
    for pid in "$HEAD_INIT_PID" "$MODULE_INIT_PID"; do
        [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    done
    # A unit whose first process was never known: its unshare still holds it.
    local first_process
    for pid in "${UNIT_UNSHARE_PID[@]}"; do
        first_process=""
        read -r first_process 2>/dev/null <"/proc/$pid/task/$pid/children" || true
        [[ -n $first_process ]] && kill -KILL "$first_process" 2>/dev/null
    done
    for pid in "${UNIT_UNSHARE_PID[@]}"; do
        wait "$pid" 2>/dev/null
    done
    return 0
}

units_alive() {
    local pid
    for pid in "$HEAD_INIT_PID" "$MODULE_INIT_PID"; do
        [[ -n $pid && -e /proc/$pid ]] && return 0
    done
    return 1
}

# True while the head still has the drive mounted.
drive_mounted_in_head() {
    awk '$5 == "/root/USB_MOUNT" { found = 1 } END { exit !found }' "/proc/$HEAD_INIT_PID/mountinfo"
}
