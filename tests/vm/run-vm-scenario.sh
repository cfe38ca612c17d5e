#!/usr/bin/env bash
# One scenario on a VM head (simulator/instrument --head vm or vm-armhf),
# judged by the simulator from the head's journal, dpkg database and mount
# table and the module's files; then the check that the run left nothing
# behind: no process it started (emulator, control connection, namespaces'
# holders), no state directory, no mount naming it. With --image: builds the
# head image (simulator/vm/build-head-image), reused while its inputs are
# unchanged. Prints how long the run took and, from the run's run-times,
# how long the user waited for each stage: the stick's trigger, the
# updater's start to its first frame, the check to the question.
# Exits 77 (skipped) when not run as root.
set -euo pipefail

usage() {
    echo "usage: run-vm-scenario.sh [--head vm|vm-armhf] --image | main-head|remote-head SCENARIO OUTPUT_DIR" >&2
    exit 2
}
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIPPED: the VM head needs root (namespaces, tap device, mmdebstrap); CI runs this as root"
    exit 77
fi
head=vm
if [[ ${1:-} == --head ]]; then
    head=${2:-}
    shift 2 || usage
fi
case $head in
vm) arch=amd64 ;;
vm-armhf) arch=armhf ;;
*) usage ;;
esac
if [[ ${1:-} == --image ]]; then
    exec "$root/simulator/vm/build-head-image" --arch "$arch"
fi
(($# == 3)) || usage
front_end=$1
scenario=$2
output=$3
case $front_end in
main-head) expect=main program=/usr/bin/QuarnUpdater ;;
remote-head) expect=remote program=/usr/bin/QuarnRemoteUpdater ;;
*) usage ;;
esac

# The stages of the run's run-times (moments in seconds of the host's
# clock), in whole seconds and tenths: trigger (stick plugged to the
# service's start), start (to the updater's first frame), check (to the
# question), and plug-to-question.
stages() {
    awk '{ at[$1] = $2 }
        function span(name, from, to) {
            if ((from in at) && (to in at)) printf "%s %.1f s; ", name, at[to] - at[from]
        }
        END {
            span("trigger", "plugged", "service-started")
            span("start", "service-started", "first-frame")
            span("check", "first-frame", "question")
            span("plug-to-question", "plugged", "question")
        }' "$1"
}

status=0
started=$SECONDS
"$root/simulator/instrument" --head "$head" --scenario "$scenario" --expect "$expect" --output "$output" \
    -- "$root/simulator/front-ends/$front_end" "$program" || status=$?
echo "run-vm-scenario: $scenario with the $front_end front end on the $head head took $((SECONDS - started)) s" \
    "($(paste -sd' ' "$output/vm-times" 2>/dev/null))"
[[ ! -f $output/run-times ]] || echo "run-vm-scenario: $(stages "$output/run-times")"
"$root/tests/e2e/leaves-nothing-behind.sh" --run "$output" || status=1
exit "$status"
