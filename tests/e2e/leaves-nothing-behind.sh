#!/usr/bin/env bash
# The simulated instrument leaves nothing behind on the host: not after a
# command that succeeds, not after one that fails, not after a power cut of
# the head, and not after Ctrl-C in the middle of a run. "Nothing" is: no state directory, no process of the
# instrument's units (and with them no namespace, link or mount), and no
# mount of the host that names the state directory, and nothing new in the
# user's home (caches included). Exits 77 (skipped) when not run as root.
#
# --home-before/--home-after bracket other tests with the home's check alone
# (those that start the scene, whose Qt would keep a cache there); --run
# checks one run of the instrument that another test made (the VM runs).
set -euo pipefail

usage() {
    echo "usage: leaves-nothing-behind.sh OUTPUT_DIR | --home-before LIST | --home-after LIST | --run OUTPUT_DIR" >&2
    exit 1
}

project=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
# Every path below the home, the project's own tree left out should it lie there.
home_listing() {
    find "$HOME" -xdev -path "$project" -prune -o -print 2>/dev/null | sort
}
# Prints and counts what appeared in the home since the listing $1 was taken.
new_in_home() {
    local added
    added=$(home_listing | comm -13 "$1" -)
    [[ -z $added ]] || printf 'FAIL: new in the home directory %s:\n%s\n' "$HOME" "$added"
    [[ -z $added ]]
}

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# A process killed a moment ago may still be a zombie until its parent (for
# a daemonised ssh connection: init) reaps it.
alive() {
    local state
    state=$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null) || return 1
    [[ $state != Z ]]
}

# The processes and state directory that the run in $1 recorded are all gone.
expect_nothing_left() {
    local run=$1 state pids pid
    [[ -s $run/instrument.units ]] || {
        fail "$run: the instrument recorded no units"
        return
    }
    state=$(awk '$1 == "state" { print $2 }' "$run/instrument.units")
    [[ ! -e $state ]] || fail "$run: the state directory $state is still there"
    pids=$(awk '$1 == "processes" { $1 = ""; print }' "$run/instrument.units")
    for pid in $pids; do
        ! alive "$pid" || fail "$run: process $pid of the instrument is still running: $(tr '\0' ' ' <"/proc/$pid/cmdline" | cut -c1-80)"
    done
    ! grep -qF "$state" /proc/self/mountinfo || fail "$run: the host has a mount below $state"
}

case $# in
1) output=$1 ;;
2)
    case $1 in
    --home-before) home_listing >"$2" && exit 0 ;;
    --home-after) new_in_home "$2" && exit 0 || exit 1 ;;
    --run) expect_nothing_left "$2"; exit $((failures > 0)) ;;
    *) usage ;;
    esac
    ;;
*) usage ;;
esac

if [[ $(id -u) -ne 0 ]]; then
    echo "SKIPPED: the simulated instrument needs root (network and mount namespaces, sshd); CI runs this as root"
    exit 77
fi

instrument=$project/simulator/instrument

rm -rf "$output"
mkdir -p "$output"
home_listing >"$output/home-before"

# run NAME SCENARIO STATUS COMMAND...: the instrument runs COMMAND on the head
# in SCENARIO, ends with STATUS and leaves nothing.
run() {
    local name=$1 scenario=$2 expected=$3 status=0
    shift 3
    "$instrument" --scenario "$scenario" --output "$output/$name" -- "$@" || status=$?
    [[ $status == "$expected" ]] || fail "$name: exit status $status, expected $expected"
    expect_nothing_left "$output/$name"
}
run success nothing-to-update 0 true
run failure nothing-to-update 1 false
# A power cut ends the head and powers it on again in new namespaces, which
# must go as well. apt's index refresh is the point of the cut; the run after
# it succeeds.
run power-cut power-cut-head-during-apt-update 0 bash -c 'apt-get -q update >/dev/null 2>&1'
[[ -d $output/power-cut/cut-run && ! -e $output/power-cut/cut-run/no-power-cut ]] ||
    fail "the head never lost power in the power-cut run"

# Ctrl-C reaches every process of the terminal's foreground group: here the
# instrument's own process group, while its command is waiting on the head.
set -m
# shellcheck disable=SC2016 # $SIM_OUTPUT is the head's, expanded there
"$instrument" --scenario both-updates --output "$output/interrupted" -- \
    bash -c 'touch "$SIM_OUTPUT/running"; sleep 120' &
instrument_pid=$!
set +m
for _ in $(seq 300); do
    [[ -e $output/interrupted/running ]] && break
    sleep 0.1
done
[[ -e $output/interrupted/running ]] || fail "the interrupted run never got to its command"
kill -INT -- "-$instrument_pid"
status=0
wait "$instrument_pid" || status=$?
[[ $status == 130 ]] || fail "a run ended by Ctrl-C: exit status $status, expected 130"
expect_nothing_left "$output/interrupted"

new_in_home "$output/home-before" || failures=$((failures + 1))

if ((failures > 0)); then
    echo "$failures check(s) failed"
    exit 1
fi
echo "the instrument left nothing behind in all four runs, nor in the home directory"
