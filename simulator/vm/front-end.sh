# shellcheck shell=bash
# What the VM head's front-end operations (heads/vm.front-end.sh) are made
# of: the emulated USB tablet, and the service's log and end as the head's
# journal holds them. Needs vm/control.sh.

# The head's time when the driver began: the run's part of the journal
# follows it. (A cursor would do as well, but journalctl's --after-cursor
# together with a match drops the first matching entry.)
RUN_SINCE=""

tablet_move() {
    vm_qmp input-send-event "$(jq -nc --argjson x "$1" --argjson y "$2" \
        '{events: [{type: "abs", data: {axis: "x", value: $x}}, {type: "abs", data: {axis: "y", value: $y}}]}')" >/dev/null
}

tablet_button() {
    vm_qmp input-send-event "$(jq -nc --argjson down "$1" \
        '{events: [{type: "btn", data: {down: $down, button: "left"}}]}')" >/dev/null
}

# The service's own output (the engine log and the application's messages).
collect_engine_log() {
    vm_ssh "journalctl --sync; journalctl $(vm_run_window) _SYSTEMD_UNIT=druv-updater.service -o cat" \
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
        end=$(vm_ssh "journalctl --sync; journalctl $(vm_run_window) -t service-end -o cat" |
            awk -F'\t' '$2 == "druv-updater" { e = $3 } END { print e }')
    done
    case $end in
    exited=*) echo "${end#exited=}" ;;
    killed=* | dumped=*) echo $((128 + $(kill -l "${end#*=}"))) ;;
    *) echo none ;;
    esac
}

# The moment the trigger started druv-updater, as the head's journal dated
# its note, into run-times beside the driver's own moments: moved to the
# host's clock by the difference of the two clocks (a head whose clock
# battery ran flat is years behind).
note_service_started() {
    local started head_now host_now
    started=$(vm_first_updater_start "$(vm_run_window)")
    [[ -n $started ]] || return 0
    head_now=$(vm_ssh "date +%s.%N")
    host_now=$EPOCHREALTIME
    awk -v started="$started" -v head="$head_now" -v host="$host_now" \
        'BEGIN { printf "service-started %.6f\n", started + (host - head) }' >>"$SIM_OUTPUT/run-times"
}
