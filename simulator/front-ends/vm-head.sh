# shellcheck shell=bash
# A front-end driver on the VM head (instrument --head vm; SIM_HEAD=vm): the
# driver runs on the host and takes these in place of its own steps. The
# updater is the service druv-updater of the head's image, started by the
# stick's trigger when the driver plugs the stick in; the screen is read with
# QMP's screendump and pressed with a USB tablet's events; the engine log,
# the exit status and the outcome come from the head's journal and systemd.

VM_SSH_PORT=2222
# The emulated head draws its first frame (Qt Quick on Mesa's software
# renderer, all of it emulated) in 15 to 60 s, and a loaded host slows it
# further: the stages get three times the namespace head's time.
FIRST_SCREEN_SECONDS=180
CHECK_SECONDS=360
INSTALL_SECONDS=900
# The head's time when the driver began: the run's part of the journal
# follows it. (A cursor would do as well, but journalctl's --after-cursor
# together with a match drops the first matching entry.)
RUN_SINCE=""

vm_ssh() {
    nsenter --net="/proc/$SIM_VM_LINK/ns/net" -- ssh -S "$SIM_VM_DIR/ssh.sock" -o ControlMaster=no \
        -o BatchMode=yes -p "$VM_SSH_PORT" root@127.0.0.1 "$@"
}

vm_qmp() {
    "$SIM_DIR/vm/qmp" "$SIM_VM_DIR/qmp.sock" "$1" >/dev/null
}

start_display() {
    return 0
}

# A person plugs the stick in; the trigger mounts it and starts the service.
start_updater() {
    RUN_SINCE=$(vm_ssh "date +%s")
    "$SIM_DIR/vm/stick" plug "$SIM_VM_DIR"
    local waited=0
    until vm_ssh "systemctl is-active -q druv-updater"; do
        ((waited++ < 120)) || {
            echo "vm-head: the stick's trigger did not start druv-updater within a minute" >&2
            exit 1
        }
        sleep 0.5
    done
}

updater_running() {
    vm_ssh "systemctl is-active -q druv-updater"
}

take_screenshot() {
    "$SIM_DIR/vm/qmp" "$SIM_VM_DIR/qmp.sock" \
        "{\"execute\":\"screendump\",\"arguments\":{\"filename\":\"$1\",\"format\":\"png\"}}" >/dev/null 2>&1
}

tablet_event() {
    vm_qmp "{\"execute\":\"input-send-event\",\"arguments\":{\"events\":[$1]}}"
}
# The tablet's axes run from 0 to 32767 across the screen, whose size the
# last screenshot tells.
click_at() {
    local width height
    read -r width height < <(identify -format '%w %h\n' "$LAST_SHOT")
    local x=$(($1 * 32767 / (width - 1))) y=$(($2 * 32767 / (height - 1)))
    tablet_event "{\"type\":\"abs\",\"data\":{\"axis\":\"x\",\"value\":$x}},{\"type\":\"abs\",\"data\":{\"axis\":\"y\",\"value\":$y}}"
    sleep 0.1
    tablet_event '{"type":"btn","data":{"down":true,"button":"left"}}'
    sleep 0.1
    tablet_event '{"type":"btn","data":{"down":false,"button":"left"}}'
    sleep 0.2
    tablet_event '{"type":"abs","data":{"axis":"x","value":30}},{"type":"abs","data":{"axis":"y","value":30}}'
}

# The service's own output (the engine log and the application's messages).
collect_engine_log() {
    vm_ssh "journalctl --sync; journalctl --since=@${RUN_SINCE:-0} _SYSTEMD_UNIT=druv-updater.service -o cat" \
        >"$SIM_OUTPUT/engine.log" 2>/dev/null || true
}

# How the service's main process ended, as systemd told the image's note
# after the end ("exited=5", "killed=TERM"), in a shell's form: 143 for
# SIGTERM; "none" when the service never ended. Under emulation the note can
# reach the journal, or the answer the host, a moment late: asked again for
# a few seconds.
service_exit_status() {
    local end="" asked=0
    while [[ -z $end ]] && ((asked++ < 10)); do
        ((asked == 1)) || sleep 0.5
        end=$(vm_ssh "journalctl --sync; journalctl --since=@${RUN_SINCE:-0} -t service-end -o cat" |
            awk -F'\t' '$2 == "druv-updater" { e = $3 } END { print e }')
    done
    case $end in
    exited=*) echo "${end#exited=}" ;;
    killed=* | dumped=*) echo $((128 + $(kill -l "${end#*=}"))) ;;
    *) echo none ;;
    esac
}

wait_for_updater_end() {
    local waited=0
    while updater_running; do
        ((waited++ < 60)) || {
            echo "vm-head: druv-updater still runs 30 s after closing" >&2
            break
        }
        sleep 0.5
    done
    collect_engine_log
    service_exit_status >"$SIM_OUTPUT/updater-status"
    echo "vm-head: druv-updater ended with status $(cat "$SIM_OUTPUT/updater-status")" >&2
}

# A person at the head's shell starts the updater by hand.
run_by_hand() {
    local status=0
    vm_ssh "$updater" >"$SIM_OUTPUT/engine.log" 2>"$SIM_OUTPUT/application.log" || status=$?
    echo "$status" >"$SIM_OUTPUT/updater-status"
    echo none >"$SIM_OUTPUT/outcome"
}

# The driver's way out, also when it gives up: the service's log and status
# are kept whatever happened.
stop_started_processes() {
    [[ -e $SIM_OUTPUT/engine.log ]] || collect_engine_log
    return 0
}
