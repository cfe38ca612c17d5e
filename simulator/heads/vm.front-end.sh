# shellcheck shell=bash
# A front-end driver on the VM head: the driver runs on the host. The
# updater is the service druv-updater of the head's image, started by the
# stick's trigger when the driver plugs the stick in; the screen is read with
# QMP's screendump and pressed with a USB tablet's events; the engine log,
# the exit status and the outcome come from the head's journal and systemd.
# The operations are described in lib/head-kind.sh.

require_front_end_tools socat jq identify
# The channels of vm/control.sh, as the instrument gave them.
# shellcheck disable=SC2034
VM_DIR=$SIM_VM_DIR
# shellcheck disable=SC2034
LINK_PID=$SIM_VM_LINK
# shellcheck source=/dev/null
source "$SIM_DIR/vm/control.sh"
# shellcheck source=/dev/null
source "$SIM_DIR/vm/front-end.sh"

# The head's own screen is always there.
screen_start() {
    return 0
}

screen_shot() {
    vm_qmp screendump "$(jq -nc --arg file "$1" '{filename: $file, format: "png"}')" >/dev/null 2>&1
}

# The tablet's axes run from 0 to 32767 across the screen, whose size the
# screenshot $3 tells.
screen_click() {
    local width height
    read -r width height < <(identify -format '%w %h\n' "$3")
    tablet_move $(($1 * 32767 / (width - 1))) $(($2 * 32767 / (height - 1)))
    sleep 0.1
    tablet_button true
    sleep 0.1
    tablet_button false
    sleep 0.2
    tablet_move 30 30
}

# A person plugs the stick in; the trigger mounts it and starts the service.
# The image's unit starts the updater application; another program (the
# remote-head front end) gets a drop-in in /run. Its stderr goes to the
# journal like its stdout. A stick left in through a cold boot has started
# the service already (vm_updater_started_at). A stick the trigger does not
# take ends the front end with the outcome "not-started".
updater_start() {
    local program=$1
    if [[ $SIM_STICK_LEFT_IN == yes ]]; then
        RUN_SINCE=$(vm_updater_started_at) || {
            echo "front end: the stick left in did not start druv-updater within 5 minutes of the boot" >&2
            exit 1
        }
        return 0
    fi
    RUN_SINCE=$(vm_ssh "systemctl cat druv-updater | grep -qx $(printf '%q' "ExecStart=$program") || {
        mkdir -p /run/systemd/system/druv-updater.service.d &&
        printf '[Service]\nExecStart=\nExecStart=%s\n' $(printf '%q' "$program") >/run/systemd/system/druv-updater.service.d/program.conf &&
        systemctl daemon-reload; } && date +%s")
    "$SIM_DIR/vm/stick" plug "$SIM_VM_DIR"
    printf 'plugged %s\n' "$EPOCHREALTIME" >>"$SIM_OUTPUT/run-times"
    local waited=0 refusal
    until updater_running; do
        refusal=$(vm_ssh "journalctl $(vm_run_window) -t quarn-update-trigger -o cat" | grep 'the updater is not started' || true)
        if [[ -n $refusal ]]; then
            echo "front end: the stick's trigger did not start the updater: $refusal" >&2
            echo not-started >"$SIM_OUTPUT/outcome"
            exit 0
        fi
        ((waited++ < 60)) || {
            echo "front end: the stick's trigger did not start druv-updater within a minute" >&2
            exit 1
        }
        sleep 1
    done
    note_service_started
}

updater_running() {
    vm_ssh "systemctl is-active -q druv-updater"
}

updater_wait_for_end() {
    local seconds=$1 waited=0
    while updater_running; do
        ((waited++ < seconds * 2)) || {
            echo "front end: druv-updater still runs after $seconds s" >&2
            break
        }
        sleep 0.5
    done
    collect_engine_log
    service_exit_status >"$SIM_OUTPUT/updater-status"
    echo "front end: druv-updater ended with status $(cat "$SIM_OUTPUT/updater-status")" >&2
}

# A person at the head's shell starts the updater by hand.
updater_run_by_hand() {
    local program=$1 messages=$2 status=0
    : >"$SIM_OUTPUT/engine.log"
    : >"$messages"
    vm_ssh "$program" >>"$SIM_OUTPUT/engine.log" 2>>"$messages" || status=$?
    echo "$status" >"$SIM_OUTPUT/updater-status"
}

# The service's log and status are kept whatever happened.
front_end_clean_up() {
    [[ -e $SIM_OUTPUT/engine.log ]] || collect_engine_log
    return 0
}
