#!/usr/bin/env bash
# simulator/vm/armhf-namespace runs armhf programs inside its namespace and
# leaves the host as it was: inside, an armhf program of the sysroot runs
# (under the namespace's own qemu-arm handler); afterwards the host's
# binfmt_misc holds the same handlers, dpkg the same foreign architectures,
# and an armhf program started on the host is still refused as a foreign
# executable. Reads the host's binfmt_misc through a mount in a private
# mount namespace. Exits 77 (skipped) without root or without the armhf
# sysroot (made by scripts/cross-build-armhf).
set -euo pipefail

usage() {
    echo "usage: armhf-namespace-leaves-host-alone.sh   (checks the tree it lies in)" >&2
    exit 2
}
(($# == 0)) || usage
project=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
sysroot=$project/build/armhf-sysroot
armhf_program=$sysroot/bin/tar
if [[ $(id -u) -ne 0 ]]; then
    echo "SKIPPED: the user namespace's uid map needs root; CI runs this as root"
    exit 77
fi
if [[ ! -x $armhf_program ]]; then
    echo "SKIPPED: no armhf sysroot in $sysroot (scripts/cross-build-armhf --sysroot-only makes it)"
    exit 77
fi

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

host_handlers() {
    # shellcheck disable=SC2016
    unshare --mount --propagation private -- sh -c '
        mount -t binfmt_misc binfmt_misc /proc/sys/fs/binfmt_misc || exit 1
        for entry in /proc/sys/fs/binfmt_misc/*; do
            [ "${entry##*/}" = register ] || { echo "== $entry"; cat "$entry"; }
        done'
}

handlers_before=$(host_handlers)
architectures_before=$(dpkg --print-foreign-architectures)

inside=$("$project/simulator/vm/armhf-namespace" --qemu-dir "$project/build/qemu-user-static" -- \
    chroot "$sysroot" /bin/tar --version 2>&1) || fail "the armhf tar did not run inside the namespace: $inside"
[[ $inside == "tar (GNU tar)"* ]] || fail "inside the namespace, the armhf tar printed: $inside"

[[ $(host_handlers) == "$handlers_before" ]] || fail "the host's binfmt_misc handlers changed"
[[ $(dpkg --print-foreign-architectures) == "$architectures_before" ]] || fail "dpkg's foreign architectures changed"
# 126: the shell could not execute it (Exec format error): no handler took it.
status=0
"$armhf_program" --version >/dev/null 2>&1 || status=$?
((status == 126)) || fail "an armhf program started on the host ended with $status, not 126 (refused)"

((failures == 0)) && echo "armhf programs ran in the namespace; the host has no handler for them"
((failures == 0))
