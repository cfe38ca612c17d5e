#!/usr/bin/env bash
# The simulator's kinds of head share one interface (simulator/lib/head-kind.sh):
# each kind's files define every operation exactly once and nothing else; no
# function of the simulator's libraries is defined twice or kept alive
# through "declare -f"; nothing in scripts/ sources the simulator; and a kind
# that lacks an operation is refused when it is loaded. Reads files only.
set -euo pipefail

usage() {
    echo "usage: head-kinds.sh   (checks the tree it lies in)" >&2
    exit 2
}
(($# == 0)) || usage
project=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
simulator=$project/simulator
# shellcheck source=/dev/null
source "$simulator/lib/head-kind.sh"

failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

# The functions the file $1 defines ("name() {"), one line per definition.
defined_in() {
    grep -oE '^[[:space:]]*[A-Za-z_][A-Za-z0-9_]*\(\)[[:space:]]*\{' "$1" | sed -E 's/^[[:space:]]*//; s/\(\).*//' | sort
}

# The file $1 defines exactly the operations of the list named $2, each once.
expect_exactly() {
    local file=$1 difference
    local -n operations=$2
    [[ -f $file ]] || {
        fail "${file#"$project"/} is missing"
        return
    }
    difference=$(diff <(printf '%s\n' "${operations[@]}" | sort) <(defined_in "$file")) ||
        fail "${file#"$project"/} does not define exactly the operations of $2 ('<' missing, '>' extra or twice):"$'\n'"$difference"
}

for kind in "${HEAD_KINDS[@]}"; do
    files=$(head_kind_files "$kind")
    expect_exactly "$simulator/heads/$files.sh" HEAD_OPERATIONS
    expect_exactly "$simulator/heads/$files.front-end.sh" FRONT_END_OPERATIONS
done
for file in "$simulator"/heads/*.sh; do
    kind=$(basename "$file")
    kind=${kind%.sh}
    kind=${kind%.front-end}
    owned=false
    for owner in "${HEAD_KINDS[@]}"; do
        [[ $(head_kind_files "$owner") == "$kind" ]] && owned=true
    done
    [[ $owned == true ]] || fail "heads/$(basename "$file") belongs to no kind of HEAD_KINDS"
done

# The simulator's bash files: programs (a #! line) and libraries (sourced).
bash_files=()
while IFS= read -r -d '' file; do
    head -n 2 "$file" | grep -qE '^#!.*bash|shellcheck shell=bash' && bash_files+=("$file")
done < <(find "$simulator" -type f -not -path '*/image-overlay/*' -print0 | sort -z)
((${#bash_files[@]} > 10)) || fail "found only ${#bash_files[@]} bash files in $simulator"

# A library's function is defined in that file only; the operations only
# in the kinds' files. (Each program may have its own usage and main.)
declare -A defined_by=()
for file in "${bash_files[@]}"; do
    for name in $(defined_in "$file"); do
        defined_by[$name]+=" ${file#"$simulator"/}"
    done
done
is_library() {
    ! head -n 1 "$simulator/$1" | grep -q '^#!'
}
for name in "${!defined_by[@]}"; do
    read -r -a files <<<"${defined_by[$name]}"
    if [[ " ${HEAD_OPERATIONS[*]} ${FRONT_END_OPERATIONS[*]} " == *" $name "* ]]; then
        for file in "${files[@]}"; do
            [[ $file == heads/* ]] || fail "the operation $name is defined outside heads/, in $file"
        done
        continue
    fi
    ((${#files[@]} > 1)) || continue
    for file in "${files[@]}"; do
        if is_library "$file"; then
            fail "$name is defined in more than one file:${defined_by[$name]}"
            break
        fi
    done
done

while IFS= read -r line; do
    fail "a function kept through declare -f: $line"
done < <(grep -rn 'declare -f ' "${bash_files[@]}" || true)
while IFS= read -r line; do
    fail "scripts/ sources the simulator: $line"
done < <(grep -nE '^[[:space:]]*(source|\.)[[:space:]].*simulator' "$project"/scripts/* || true)

# A kind that lacks an operation is refused when the instrument loads it.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/heads"
sed 's/^head_alive()/head_is_alive()/' "$simulator/heads/namespace.sh" >"$work/heads/namespace.sh"
refusal=$(SIM_DIR=$work bash -c 'source "$1"; load_head_kind namespace' _ "$simulator/lib/head-kind.sh" 2>&1) &&
    fail "a kind without head_alive was loaded"
[[ $refusal == *"does not define head_alive"* ]] || fail "the refusal does not name head_alive: $refusal"

((failures == 0)) && echo "the kinds of head ${HEAD_KINDS[*]} share one interface"
((failures == 0))
