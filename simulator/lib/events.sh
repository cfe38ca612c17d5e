# shellcheck shell=bash
# Runs of the head's command, and what a scenario plans to happen during one
# at a named point: a power cut of the head or the module, a second run, the
# drive pulled. The instrument watches for the point while the run goes on
# and acts the moment it is reached.

CUT_DONE=false
SECOND_RUN_PID=""
SECOND_RUN_DONE=false
DRIVE_PULLED=false

# Runs the command (the rest of the arguments) on the head with its files in
# $1, carrying out the scenario's events that are still due when their
# points come.
run_with_events() {
    local run_output=$1 status=0
    shift
    mkdir -p "$run_output"
    head_run_begins
    head_run "$run_output" "$@" &
    local run_pid=$!
    while kill -0 "$run_pid" 2>/dev/null; do
        carry_out_due_events "$run_output" "$run_pid" "$@"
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
    head_run_ended "$run_output"
    return "$status"
}

# $1: the run's output, $2 its PID, then its command.
carry_out_due_events() {
    local run_output=$1 run_pid=$2
    shift 2
    if [[ -n $POWER_CUT && $CUT_DONE == false ]] && point_reached "${POWER_CUT#*:}" "$run_output"; then
        CUT_DONE=true
        cut_power "${POWER_CUT%%:*}" "$run_pid" "$run_output"
    fi
    if [[ -n $SECOND_RUN_AT && $SECOND_RUN_DONE == false ]] && point_reached "$SECOND_RUN_AT" "$run_output"; then
        SECOND_RUN_DONE=true
        say "a person starts a second updater run by hand while the first one runs"
        mkdir -p "$OUTPUT/second-run"
        head_run "$OUTPUT/second-run" SIM_BY_HAND=yes "$@" &
        SECOND_RUN_PID=$!
    fi
    if [[ -n $DRIVE_PULLED_AT && $DRIVE_PULLED == false ]] && point_reached "$DRIVE_PULLED_AT" "$run_output"; then
        DRIVE_PULLED=true
        say "the update drive is pulled out"
        head_pull_drive || say "the drive could not be pulled out"
    fi
    return 0
}

# The unit $1 loses power during the run $2 (its output in $3). The module is
# switched on again at once (the run on the head goes on without it for a
# moment); the head, whose run dies with it, is switched on again before the
# next run. "updater": the updater's process alone is killed; what its
# service's stop left is noted in the run's given-back.
cut_power() {
    local unit=$1 run_pid=$2 run_output=$3
    if [[ $unit == updater ]]; then
        say "the updater's process is killed at ${POWER_CUT#*:}"
        head_kill_updater
        {
            if head_druv_running; then echo druv=running; else echo druv=stopped; fi
            if head_drive_mounted; then echo drive=mounted; else echo drive=unmounted; fi
        } >"$run_output/given-back"
        return 0
    fi
    say "power cut: the $unit loses power at ${POWER_CUT#*:}"
    if [[ $unit == head ]]; then
        head_cut_power "$run_pid"
        return 0
    fi
    cut_unit module
    start_unit module "$(head_module_network)"
    link_units
    boot_module
}

# A scenario with a power cut: the run that is cut (the command is the
# arguments), the head powered on again if it went down, then the next run,
# which the verdict judges.
run_through_power_cut() {
    run_with_events "$OUTPUT/cut-run" "$@" || true
    if [[ $CUT_DONE == false ]]; then
        say "the run never reached ${POWER_CUT#*:}; no power cut happened"
        : >"$OUTPUT/cut-run/no-power-cut"
    fi
    if head_alive; then
        head_plug_drive
    else
        head_power_on_again "$OUTPUT/cut-run"
    fi
    mv "$STATE/head/services/journal" "$OUTPUT/cut-run/services.journal"
    : >"$STATE/head/services/journal"
    run_with_events "$OUTPUT" "$@"
}

# A head whose disk is too full for the drive's head package: the first run
# (the command is the arguments) fails; a person makes room and plugs the
# stick in again, and the next run, which the verdict judges, finishes.
run_on_full_disk() {
    local first=$OUTPUT/first-run
    # Room for the refresh and the journal, not for the package.
    head_fill_disk $((HEAD_PACKAGE_MB / 2))
    run_with_events "$first" "$@" || true
    printf '%s %s\n' "$(head_installed_version marlix4-dh)" "$(head_installed_status marlix4-dh)" >"$first/package-state"
    head_dpkg_audit >"$first/dpkg-audit" 2>&1 || echo "dpkg --audit could not run" >>"$first/dpkg-audit"
    head_make_room
    head_plug_drive
    mv "$STATE/head/services/journal" "$first/services.journal"
    : >"$STATE/head/services/journal"
    run_with_events "$OUTPUT" "$@"
}
