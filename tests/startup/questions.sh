#!/usr/bin/env bash
# "QuarnUpdater --help" and "--version" typed on a real system: each must print
# its answer and exit 0 before anything of an update happens. Every row starts
# the real updater against the fake instrument (first on PATH), with a private
# /home/quarn and /run, in private mount and PID namespaces; an answered
# question leaves the instrument's journal empty and writes nothing to
# standard error (no Qt message, not even the version line of the start-up).
# The last row asks nothing: that start must reach the instrument (the
# engine stops druv), which shows that the journal would have caught one.
# Exits 77 (skipped) when private namespaces cannot be made.
set -euo pipefail

usage() {
    echo "usage: questions.sh VERSION PATH/TO/QuarnUpdater [LAUNCHER-ARGUMENT...]" >&2
    exit 2
}
(($# >= 2)) || usage
version=$1
shift
updater=("$(readlink -f "$1")" "${@:2}")
here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
fake_bin=$(readlink -f "$here/../fake-instrument/bin")

if ((EUID != 0)) || ! unshare --mount --pid --fork true 2>/dev/null; then
    echo "SKIPPED: the updater's fixed /home/quarn and /run are mounted in private namespaces, which need root"
    exit 77
fi

scratch=$(mktemp -d)
pid=""
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    if [[ -n $pid ]]; then
        kill -KILL "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
failures=0

# Starts the updater with ARGUMENTS in a fresh scenario directory, in the
# background ($pid); its output goes to $run/out and $run/err.
start() {
    run=$scratch/run$((++runs))
    mkdir -p "$run"/{home,instrument}
    (
        cd "$run"
        export FAKE_INSTRUMENT_DIR=$run/instrument PATH=$fake_bin:$PATH
        export QT_QPA_PLATFORM=offscreen QT_QUICK_BACKEND=software
        exec "$here/run-in-private-home" "$run/home" "${updater[@]}" "$@"
    ) >"$run/out" 2>"$run/err" &
    pid=$!
}

fail() {
    echo "FAIL [$row]: $*" >&2
    failures=$((failures + 1))
}

# Rows: arguments | what standard output must hold (an extended regular
# expression matched against the whole output, lines joined by spaces).
help_words='^Usage: QuarnUpdater .*druv-updater\.service.*quarn-update-trigger.*journalctl -u druv-updater'
rows=(
    "--help|$help_words"
    "-h|$help_words"
    "--version|^QuarnUpdater ${version//./\\.}\$"
    "-platform offscreen --version|^QuarnUpdater ${version//./\\.}\$"
    "-platform offscreen --help|$help_words"
)
runs=0
for entry in "${rows[@]}"; do
    row=${entry%%|*}
    expected=${entry#*|}
    # shellcheck disable=SC2086 # the row's arguments are words
    start $row
    status=0
    timeout 120 tail --pid="$pid" -f /dev/null || fail "still running after 120 s"
    wait "$pid" || status=$?
    pid=""
    ((status == 0)) || fail "exit status $status"
    [[ $(paste -sd' ' "$run/out") =~ $expected ]] || fail "standard output: $(head -c 300 "$run/out")"
    [[ ! -s $run/err ]] || fail "standard error: $(cat "$run/err")"
    [[ ! -s $run/instrument/journal ]] || fail "instrument commands ran: $(cat "$run/instrument/journal")"
done

# The control: no question, and the engine reaches the instrument.
row="no question"
start -platform offscreen
for ((waited = 0; waited < 1200; waited++)); do
    grep -qx 'systemctl stop druv' "$run/instrument/journal" 2>/dev/null && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
done
grep -qx 'systemctl stop druv' "$run/instrument/journal" 2>/dev/null ||
    fail "the updater never stopped druv: $(cat "$run/err")"

((failures == 0)) || exit 1
echo "questions: $((${#rows[@]})) answered without touching the instrument; an ordinary start stops druv"
