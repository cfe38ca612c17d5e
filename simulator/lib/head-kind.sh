# shellcheck shell=bash
# The kinds of head the instrument can have, and what each must provide.
# A kind is two files in simulator/heads/: KIND.sh, the instrument's side
# (sourced by simulator/instrument --head KIND), and KIND.front-end.sh, the
# front-end drivers' side (sourced by front-ends/main-head and remote-head,
# which find the kind in $SIM_HEAD). Each defines every operation below
# exactly once and nothing else; what a kind needs besides lives in a
# library of its own (lib/head.sh and lib/namespaces.sh for "namespace",
# lib/vm.sh for "vm"). simulator/README.md describes the operations.

HEAD_KINDS=(namespace vm vm-armhf)

# A kind named BASE-armhf is the kind BASE with its head on the instrument's
# own architecture: BASE's files, with HEAD_ARCH=armhf. The other kinds'
# heads have the host's architecture.
head_kind_files() {
    echo "${1%-armhf}"
}

head_kind_architecture() {
    if [[ $1 == *-armhf ]]; then echo armhf; else echo amd64; fi
}

# The instrument's side. Every run's service notes ("stop<TAB>druv<TAB>drive=
# mounted" lines) are kept in $STATE/head/services/journal.
# shellcheck disable=SC2034 # read through load_head_kind_file's name reference
HEAD_OPERATIONS=(
    head_check                 # refuse the options and settings this kind cannot honour
    head_own_delivery          # print "DEB GNUPGHOME" when the kind brings its own package and drive key
    head_build                 # make the head's files on the host (the drive is composed)
    head_write_ssh_access      # the module trusts the head's key; the head knows the module's host key
    head_install_point_hooks   # the hooks that announce the head's points (lib/points.sh)
    head_start                 # start what holds the head, before the module's unit starts
    head_module_network        # print the network namespace the module joins; nothing: one of its own
    head_link                  # the head's end of the internal link; $1 the module unit's first process
    head_boot                  # the first power-on: the drive plugged in, the old head packages installed
    head_install_package       # the updater package $1 in the head's package database
    head_tear_drive_lists      # an earlier refresh of the drive whose index a power cut tore
    head_point_window_seconds  # print how long the first arrival at an armed point waits
    head_arm_point             # arm the head's point $1 with the window $2
    head_point_reached         # true once the run with output $2 reached the head's point $1
    head_run_begins            # note the head's state before a run
    head_run                   # become the command on the head: $1 its output, then NAME=VALUE... COMMAND...
    head_run_ended             # collect what the head kept of the run with output $1
    head_alive                 # true while the head has power
    head_cut_power             # the head loses power; $1 the PID of the run on it
    head_kill_updater          # the updater's process alone is killed; returns once its service has stopped
    head_druv_running          # true while the instrument service druv runs
    head_fill_disk             # leave the head's disk $1 MB of room
    head_make_room             # undo head_fill_disk, as a person deleting old files would
    head_power_on_again        # the head boots after a power cut; $1 the cut run's output
    head_plug_drive            # a person plugs the drive in again for the next run
    head_pull_drive            # the drive is pulled out during a run
    head_drive_mounted         # true while the head has the drive mounted
    head_installed_version     # print the version of package $1 in the head's database
    head_installed_status      # print dpkg's status of package $1 there
    head_dpkg_audit            # print what dpkg --audit finds there; fail when it cannot run
    head_dpkg_log              # print the head's dpkg log
    head_cut_keeps_unwritten   # true when a power cut keeps what the head had not yet written to disk
    head_package_database      # print the words for the head's package database in the verdict
    head_wind_down_journal     # print the service notes the wind-down must leave
    head_judge_journal         # the kind's own checks of the journal (lib/verdict.sh's check)
    head_processes_ever        # print the PIDs of every process the kind started (for the clean-up check)
    head_stop                  # end everything of the head; safe at any moment and more than once
)

# The front-end drivers' side: the updater as the service druv-updater, the
# screen and the pointer. The drivers leave their files in $SIM_OUTPUT.
# shellcheck disable=SC2034 # read through load_head_kind_file's name reference
FRONT_END_OPERATIONS=(
    screen_start               # the head's display, when no person's display is there
    screen_shot                # a screenshot of the whole screen into the PNG file $1
    screen_click               # a click at $1,$2 on the screen of screenshot $3, then the pointer away
    updater_start              # start program $1 as the service; stdout to engine.log, stderr to $2
    updater_running            # true while the service runs
    updater_wait_for_end       # wait up to $1 s for the service to end; leave engine.log and updater-status
    updater_run_by_hand        # program $1 started by a person, outside the service; stderr to $2
    front_end_clean_up         # the driver's way out, also when it gives up
)

# Sources the file $1 of the kind and checks that it provides every
# operation of the list named $2.
load_head_kind_file() {
    local file=$1 operation
    local -n operations=$2
    [[ -f $file ]] || {
        printf 'head kinds: no %s; the kinds are %s\n' "$file" "${HEAD_KINDS[*]}" >&2
        exit 1
    }
    # shellcheck source=/dev/null
    source "$file"
    for operation in "${operations[@]}"; do
        declare -F "$operation" >/dev/null || {
            printf 'head kinds: %s does not define %s\n' "$file" "$operation" >&2
            exit 1
        }
    done
}

# For a front-end kind's file: refuses to go on without the tools named.
require_front_end_tools() {
    local tool
    for tool in "$@"; do
        command -v "$tool" >/dev/null || {
            echo "front end: $tool is missing (scripts/install-deps installs it)" >&2
            exit 1
        }
    done
}

is_head_kind() {
    local kind
    for kind in "${HEAD_KINDS[@]}"; do
        [[ $1 == "$kind" ]] && return 0
    done
    return 1
}

load_head_kind() {
    HEAD_ARCH=$(head_kind_architecture "$1")
    load_head_kind_file "$SIM_DIR/heads/$(head_kind_files "$1").sh" HEAD_OPERATIONS
}

load_front_end_kind() {
    HEAD_ARCH=$(head_kind_architecture "$1")
    load_head_kind_file "$SIM_DIR/heads/$(head_kind_files "$1").front-end.sh" FRONT_END_OPERATIONS
}
