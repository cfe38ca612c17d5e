#!/usr/bin/env bash
# Starts the real updater against the fake instrument, with a private
# /home/quarn, and waits for its first frame (a picture of the scene, drawn
# by Qt's minimal platform into the working directory) and for the engine to
# stop the service. Used
# where the Qt Test start-up program cannot run (a cross build under the
# emulator). Prints how long the first frame took; exits 77 (skipped) when
# private namespaces cannot be made.
set -euo pipefail

usage() {
    echo "usage: first-frame.sh PATH/TO/QuarnUpdater [SECONDS]" >&2
    exit 2
}
(($# == 1 || $# == 2)) || usage
updater=$(readlink -f "$1")
limit=${2:-120}
here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
fake_bin=$(readlink -f "$here/../fake-instrument/bin")

if ((EUID != 0)) || ! unshare --mount --pid --fork true 2>/dev/null; then
    echo "SKIPPED: the updater's fixed /home/quarn is mounted in private namespaces, which need root"
    exit 77
fi

scratch=$(mktemp -d)
updater_pid=""
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    if [[ -n $updater_pid ]]; then
        kill -KILL "$updater_pid" 2>/dev/null || true
        wait "$updater_pid" 2>/dev/null || true
    fi
    rm -rf "$scratch"
}
trap cleanup EXIT
mkdir "$scratch"/{home,work,instrument}

# The minimal platform writes every repaint to output<N>.png in the working
# directory; the scene is drawn in software.
(
    cd "$scratch/work"
    export FAKE_INSTRUMENT_DIR=$scratch/instrument PATH=$fake_bin:$PATH
    export QT_QPA_PLATFORM=minimal:enable_fonts QT_DEBUG_BACKINGSTORE=1 QT_QUICK_BACKEND=software
    exec "$here/run-in-private-home" "$scratch/home" "$updater"
) >"$scratch/updater.log" 2>&1 &
updater_pid=$!

# A frame of the scene has more than one colour: text, an icon, a title bar.
colours_in() {
    convert "$1" -alpha off -format '%k' info: 2>/dev/null || echo 0
}

started=$(date +%s%N)
first_frame=""
while (($(date +%s%N) - started < limit * 1000000000)); do
    if ! kill -0 "$updater_pid" 2>/dev/null; then
        echo "the updater ended before its first frame:" >&2
        cat "$scratch/updater.log" >&2
        exit 1
    fi
    for frame in "$scratch"/work/output*.png; do
        [[ -z $first_frame && -s $frame && $(colours_in "$frame") -gt 1 ]] || continue
        first_frame=$((($(date +%s%N) - started) / 1000000))
    done
    # The engine's check begins with the window: the service is stopped.
    if [[ -n $first_frame ]] && grep -qx 'systemctl stop druv' "$scratch/instrument/journal" 2>/dev/null; then
        echo "first frame after $first_frame ms"
        exit 0
    fi
    sleep 0.2
done
echo "within $limit s: first frame ${first_frame:-never} ms; druv stopped: $(grep -cx 'systemctl stop druv' "$scratch/instrument/journal" 2>/dev/null)" >&2
cat "$scratch/updater.log" >&2
exit 1
