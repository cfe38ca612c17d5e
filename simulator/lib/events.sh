# shellcheck shell=bash
# Runs of the head's command, and what a scenario plans to happen during one
# at a named point: a power cut of the head or the module, a second run, the
# drive pulled. The instrument watches for the point while the run goes on
# and acts the moment it is reached.

CUT_DONE=false
SECOND_RUN_PID=""
SECOND_RUN_DONE=false
DRIVE_PULLED=false

# The head's command once, its front end leaving its files in $1; further
# arguments are added to its environment. Started in the background, it
# becomes the command (no shell left to report its power cut).
run_once() {
    local run_output=$1 environment
    shift
    mkdir -p "$run_output"
    mapfile -t environment < <(head_environment "$run_output")
    exec nsenter --target "$HEAD_INIT_PID" --mount --net --pid -- env -i "${environment[@]}" "$@" "${COMMAND[@]}"
}

# Runs the command with its files in $1, carrying out the scenario's events
# that are still due when their points come.
run_with_events() {
    local run_output=$1 status=0
    run_once "$run_output" &
    local run_pid=$!
    CURRENT_RUN_PID=$run_pid
    while kill -0 "$run_pid" 2>/dev/null; do
        carry_out_due_events "$run_output"
        # The wait builtin, unlike a foreground sleep, gives way at once to
        # Ctrl-C's trap (the run itself ignores SIGINT, as every
        # background job of a script does).
        sleep 0.1 &
        wait $! || true
    done
    wait "$run_pid" || status=$?
    if [[ -n $SECOND_RUN_PID ]]; then
        wait "$SECOND_RUN_PID" 2>/dev/null
        SECOND_RUN_PID=""
    fi
    return "$status"
}

carry_out_due_events() {
    local run_output=$1
    if [[ -n $POWER_CUT && $CUT_DONE == false ]] && point_reached "${POWER_CUT#*:}" "$run_output"; then
        CUT_DONE=true
        cut_power "${POWER_CUT%%:*}"
    fi
    if [[ -n $SECOND_RUN_AT && $SECOND_RUN_DONE == false ]] && point_reached "$SECOND_RUN_AT" "$run_output"; then
        SECOND_RUN_DONE=true
        say "a person starts a second updater run by hand while the first one runs"
        run_once "$OUTPUT/second-run" SIM_BY_HAND=yes &
        SECOND_RUN_PID=$!
    fi
    if [[ -n $DRIVE_PULLED_AT && $DRIVE_PULLED == false ]] && point_reached "$DRIVE_PULLED_AT" "$run_output"; then
        DRIVE_PULLED=true
        say "the update drive is pulled out"
        pull_drive || say "the drive could not be pulled out"
    fi
    return 0
}

# The unit $1 loses power. The module is switched on again at once (the run
# on the head goes on without it for a moment); the head, whose run dies
# with it, is switched on again by power_on_head_again before the next run.
cut_power() {
    local unit=$1
    say "power cut: the $unit loses power at ${POWER_CUT#*:}"
    cut_unit "$unit"
    if [[ $unit == module ]]; then
        start_unit module MODULE_INIT_PID
        link_units
        boot_module
    fi
}

# The head after a power cut: new namespaces, the same disk (sandbox
# database, installed files), the drive plugged in as it was, /run empty,
# druv started by the boot and the updater service not running.
power_on_head_again() {
    start_unit head HEAD_INIT_PID
    link_units
    power_on_head_view
    reset_services_after_boot "$STATE/head"
}

# The run's wind-down unmounted the drive; a person plugs it in again for
# the next run, and the head mounts it.
plug_drive_in_again() {
    drive_mounted_in_head || in_head mount --bind -o ro "$STATE/drive" /root/USB_MOUNT
}

# A scenario with a power cut: the run that is cut, the head powered on
# again if it went down, then the next run, which the verdict judges.
run_through_power_cut() {
    run_with_events "$OUTPUT/cut-run" || true
    if [[ $CUT_DONE == false ]]; then
        say "the run never reached ${POWER_CUT#*:}; no power cut happened"
        : >"$OUTPUT/cut-run/no-power-cut"
    fi
    if [[ -z $HEAD_INIT_PID ]]; then
        power_on_head_again
    else
        plug_drive_in_again
    fi
    mv "$STATE/head/services/journal" "$OUTPUT/cut-run/services.journal"
    : >"$STATE/head/services/journal"
    run_with_events "$OUTPUT"
}
