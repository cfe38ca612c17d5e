# shellcheck shell=bash
# The instrument's units as namespaces on this host: the Vexa module always,
# the head when it is of the kind "namespace". Each has its own network,
# mount and process namespace (the module's network may be the one the head
# kind names); a veth pair between the units is the instrument's internal
# link and the only link either has. Nothing is configured in the host's own
# namespaces, so ending the units' first processes removes everything.

# The first process and the unshare process that holds it, by unit name.
declare -A UNIT_INIT_PID=()
declare -A UNIT_UNSHARE_PID=()
# Every first process and unshare process the instrument ever started.
UNIT_PIDS_EVER=()

# Starts the unit $1; with $2, in the network namespace at that path instead
# of one of its own.
start_unit() {
    local name=$1 network=${2:-}
    unit_namespaces "$network" "$SIM_DIR/lib/unit-init" </dev/null >>"$STATE/log/$name-unit.log" 2>&1 &
    local unshare_pid=$!
    UNIT_UNSHARE_PID[$name]=$unshare_pid
    wait_until 5 has_child "$unshare_pid" || die "the $name unit did not start"
    local init_pid=""
    read -r init_pid <"/proc/$unshare_pid/task/$unshare_pid/children" || true
    UNIT_INIT_PID[$name]=$init_pid
    UNIT_PIDS_EVER+=("$init_pid" "$unshare_pid")
    record_units
}

# Becomes the unshare that makes a unit's namespaces and runs the rest of
# the arguments in them (run in the background: its PID is unshare's). $1:
# the network namespace to join, or empty for a new one.
unit_namespaces() {
    local network=$1
    shift
    if [[ -n $network ]]; then
        exec nsenter --net="$network" -- unshare --mount --pid --fork --propagation private --mount-proc -- "$@"
    fi
    exec unshare --net --mount --pid --fork --propagation private --mount-proc -- "$@"
}

has_child() {
    local children=""
    read -r children 2>/dev/null <"/proc/$1/task/$1/children" || true
    [[ -n $children ]]
}

# The first process of the unit $1, empty when it has no power.
unit_pid() {
    printf '%s' "${UNIT_INIT_PID[$1]:-}"
}

unit_alive() {
    local pid=${UNIT_INIT_PID[$1]:-}
    [[ -n $pid && -e /proc/$pid ]]
}

in_unit() {
    local name=$1
    shift
    nsenter --target "${UNIT_INIT_PID[$name]}" --mount --net --pid -- "$@"
}

in_module() {
    in_unit module "$@"
}

# Whoever checks that the instrument left nothing behind looks for these;
# a unit powered on again adds its new processes.
record_units() {
    printf 'state %s\nprocesses %s\n' "$STATE" "${UNIT_PIDS_EVER[*]} $(head_processes_ever)" >"$OUTPUT/instrument.units"
}

# The instrument's internal link: the head's end (the head kind's), then
# the module's address. It goes with the head's unit, so a head powered on
# again links anew; the module's end is kept by a module powered on again.
link_units() {
    head_link "$(unit_pid module)"
    in_module ip addr replace 192.168.9.2/24 dev eth0
    [[ $MODULE_LINK == up ]] && in_module ip link set eth0 up
    return 0
}

# Power cut: the unit $1's first process dies, and every process of the unit
# with it, at once (SIGKILL, as when the battery is empty). What the unit
# wrote to its disk stays.
cut_unit() {
    local name=$1 init_pid=${UNIT_INIT_PID[$1]:-}
    [[ -n $init_pid ]] && kill -KILL "$init_pid" 2>/dev/null
    wait "${UNIT_UNSHARE_PID[$name]}" 2>/dev/null
    unset "UNIT_UNSHARE_PID[$name]" "UNIT_INIT_PID[$name]"
    return 0
}

# Ends every unit: every process in them dies with their first process, and
# with the last process go their mounts, addresses and the link.
stop_units() {
    local pid
    for pid in "${UNIT_INIT_PID[@]}"; do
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
    local name
    for name in "${!UNIT_INIT_PID[@]}"; do
        unit_alive "$name" && return 0
    done
    return 1
}
