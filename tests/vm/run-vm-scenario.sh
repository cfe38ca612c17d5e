#!/usr/bin/env bash
# One scenario on the VM head (simulator/instrument --head vm), judged by the
# simulator from the head's journal, dpkg database and mount table and the
# module's files; then the check that the run left nothing behind: no
# process it started (emulator, control connection, namespaces' holders), no
# state directory, no mount naming it. With --image: builds the head image
# (simulator/vm/build-head-image), reused while its inputs are unchanged.
# Exits 77 (skipped) when not run as root.
set -euo pipefail

usage() {
    echo "usage: run-vm-scenario.sh --image | main-head|remote-head SCENARIO OUTPUT_DIR" >&2
    exit 2
}
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIPPED: the VM head needs root (namespaces, tap device, mmdebstrap); CI runs this as root"
    exit 77
fi
if [[ ${1:-} == --image ]]; then
    exec "$root/simulator/vm/build-head-image"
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

status=0
started=$SECONDS
"$root/simulator/instrument" --head vm --scenario "$scenario" --expect "$expect" --output "$output" \
    -- "$root/simulator/front-ends/$front_end" "$program" || status=$?
echo "run-vm-scenario: $scenario with the $front_end front end took $((SECONDS - started)) s" \
    "($(paste -sd' ' "$output/vm-times" 2>/dev/null))"
"$root/tests/e2e/leaves-nothing-behind.sh" --run "$output" || status=1
exit "$status"
