# shellcheck shell=bash
# Shared by every part of the simulator: messages, failure, and the place on
# the host where a run keeps its state.

# The module's file system lives below here and sshd chroots into it, so no
# component of the path may be writable by anyone but root: not under /tmp.
SIM_STATE_BASE=/var/lib/quarn-instrument-sim
# The run's state directory, made by create_state_dir and the same for the
# whole run: head/ (the head's files and its service notes in
# head/services/journal), module/ (the module's file system and sshd),
# drive/, build/ (the work trees of packages and releases), log/, and the
# head kind's own (vm/).
STATE=""

# Another instrument that ends at this moment may remove the base directory
# between the two steps: then try again.
create_state_dir() {
    local attempt
    for attempt in 1 2 3; do
        install -d -m 0755 "$SIM_STATE_BASE"
        STATE=$(mktemp -d "$SIM_STATE_BASE/run.XXXXXX" 2>/dev/null) && break
        ((attempt < 3)) || die "cannot create a state directory below $SIM_STATE_BASE"
    done
    chmod 0755 "$STATE"
    mkdir -p "$STATE/log" "$STATE/build"
}

say() {
    printf 'instrument: %s\n' "$*" >&2
}

die() {
    say "error: $*"
    exit 1
}

require_root() {
    [[ $(id -u) -eq 0 ]] || die "the simulated instrument needs root (namespaces, mounts, sshd); run it with sudo"
}

require_tools() {
    local tool missing=()
    for tool in "$@"; do
        command -v "$tool" >/dev/null 2>&1 || missing+=("$tool")
    done
    ((${#missing[@]} == 0)) || die "missing tools: ${missing[*]} (scripts/install-deps installs them)"
}

# Waits up to $1 seconds for the command after it to succeed.
wait_until() {
    local seconds=$1
    shift
    local deadline=$((SECONDS + seconds))
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}

# A unit's own "/" at $1 gets the host's program directories: merged ones as
# the same symbolic links, others as empty directories that the unit binds
# read-only from the host when it powers on.
HOST_PROGRAM_DIRECTORIES=(bin sbin lib lib32 lib64 libx32)
mirror_host_program_directories() {
    local root=$1 directory
    install -d -m 0755 "$root/usr"
    for directory in "${HOST_PROGRAM_DIRECTORIES[@]}"; do
        if [[ -L /$directory ]]; then
            ln -sfn "$(readlink "/$directory")" "$root/$directory"
        elif [[ -d /$directory ]]; then
            install -d -m 0755 "$root/$directory"
        fi
    done
}
