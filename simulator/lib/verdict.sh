# shellcheck shell=bash
# After the command: did the update end as the scenario expects? Compares the
# outcome the front end showed or reported, what is installed on the head and
# the module, the service journal, the drive and the engine log. Every check
# writes one line to $OUTPUT/verdict.txt.

VERDICT_FAILURES=0

# VERDICT_PREFIX names the run a check is about, when it is not the last one.
check() {
    local description=${VERDICT_PREFIX:-}$1
    shift
    if "$@"; then
        printf 'ok    %s\n' "$description" >>"$OUTPUT/verdict.txt"
    else
        printf 'FAIL  %s\n' "$description" >>"$OUTPUT/verdict.txt"
        VERDICT_FAILURES=$((VERDICT_FAILURES + 1))
    fi
}

same() {
    [[ $1 == "$2" ]]
}

# What the updater application shows for each engine outcome; the two check
# failures share one message box, and so do the two installation failures.
shown_outcome_of() {
    case $1 in
    NoUpdates) echo noUpdate ;;
    UpdateFinished) echo updateFinished ;;
    CheckUpdateFailed | UpdateMirrorsFailed) echo checkFailed ;;
    UpdateFailed | UpdateVexaFailed) echo updateFailed ;;
    esac
}

# The remote-head front end's documented exit statuses.
exit_status_of() {
    case $1 in
    UpdateFinished) echo 0 ;;
    NoUpdates) echo 1 ;;
    CheckUpdateFailed) echo 3 ;;
    UpdateMirrorsFailed) echo 4 ;;
    UpdateFailed) echo 5 ;;
    UpdateVexaFailed) echo 6 ;;
    esac
}

log_has_message() {
    grep -Fxq $'\t\t\t'"$1" "$OUTPUT/engine.log"
}

# The wind-down's steps appear in the log in this order.
log_has_wind_down() {
    local previous=0 step line
    for step in 'UpdateManager::stopDRUV()' 'UpdateManager::startDRUV()' 'UpdateManager::stopUpdater()'; do
        line=$(grep -Fn "$step" "$OUTPUT/engine.log" | tail -n 1 | cut -d: -f1)
        [[ -n $line ]] && ((line > previous)) || return 1
        previous=$line
    done
}

# dpkg --audit names every package a cut-off run left half done.
dpkg_audit_clean() {
    local findings
    findings=$(head_dpkg_audit) || return 1
    [[ -z $findings ]] || {
        printf '%s\n' "$findings" >>"$OUTPUT/verdict.txt"
        return 1
    }
}

# The head's dpkg log, kept as head-dpkg.log, records the upgrade of $1
# from $2 to $3.
dpkg_log_has_upgrade() {
    grep -qs " upgrade $1:all $2 $3\$" "$OUTPUT/head-dpkg.log"
}

host_knows_no_head_package() {
    ! grep -q '^Package: marlix4-' /var/lib/dpkg/status
}

uploaded_release_is_first_listed() {
    local first
    first=$(first_module_directory_on_drive) || return 1
    cmp -s "$STATE/module/root/root/OSUpgrade.zip" "$first/OSUpgrade.zip" &&
        cmp -s "$STATE/module/root/unzipUpgrade.sh" "$first/unzipUpgrade.sh"
}

release_uploaded() {
    [[ -e $STATE/module/root/root/OSUpgrade.zip || -e $STATE/module/root/unzipUpgrade.sh ]]
}

# The service notes are the head kind's wind-down; $1: the journal of a
# run that is not the last one.
journal_shows_wind_down() {
    diff -u <(head_wind_down_journal) "${1:-$STATE/head/services/journal}" >>"$OUTPUT/verdict.txt"
}

# $1: main, remote or declined (main head, answering NO).
judge_run() {
    local mode=$1
    : >"$OUTPUT/verdict.txt"
    local expectation=$EXPECT_MAIN package=marlix4-dh other_package=marlix4-rh
    if [[ $mode == remote ]]; then
        expectation=$EXPECT_REMOTE package=marlix4-rh other_package=marlix4-dh
    fi
    local outcome head_version module_version
    read -r outcome head_version module_version <<<"$expectation"
    if [[ $mode == declined ]]; then
        [[ $(shown_outcome_of "$outcome") == update* ]] || die "$SCENARIO offers no update to decline"
        outcome=declined head_version=$HEAD_INSTALLED module_version=$MODULE_INSTALLED
    fi

    if [[ $outcome == NotStarted ]]; then
        judge_not_started "$package" "$other_package"
    else
        judge_outcome "$mode" "$outcome"
        judge_head "$package" "$head_version" "$other_package"
        judge_module "$outcome" "$module_version"
        judge_services_and_drive
        judge_log "$mode"
    fi
    judge_head_journal "$OUTPUT" "${EXPECT_JOURNAL[@]}"
    [[ -n $POWER_CUT ]] && judge_cut_run "$mode"
    [[ $HEAD_DISK == full ]] && judge_first_run "$mode"
    [[ -n $SECOND_RUN_AT ]] && judge_second_run "$mode"
    cat "$OUTPUT/verdict.txt" >&2
    ((VERDICT_FAILURES == 0))
}

# A stick the trigger left alone: nothing ran, nothing changed, druv
# stayed up and the stick is not mounted.
judge_not_started() {
    local package=$1 other_package=$2 got
    got=$(cat "$OUTPUT/outcome" 2>/dev/null || echo nothing)
    check "the updater was not started (the front end saw: $got)" same "$got" not-started
    judge_head "$package" "$HEAD_INSTALLED" "$other_package"
    judge_module NotStarted "$MODULE_INSTALLED"
    check "druv-updater never started and druv was never stopped" test ! -s "$STATE/head/services/journal"
    check "druv runs" head_druv_running
    check "the stick is not mounted" eval '! head_drive_mounted'
}

# The head's journal of the run in directory $1 holds a line matching each
# of the extended regular expressions that follow.
judge_head_journal() {
    local run=$1 pattern
    shift
    for pattern in "$@"; do
        check "the head's journal has a line matching \"$pattern\"" grep -Eq -- "$pattern" "$run/head.journal"
    done
}

# $3: the directory of the run, when it is not the last one.
judge_outcome() {
    local mode=$1 outcome=$2 run=${3:-$OUTPUT}
    local got status
    status=$(cat "$run/updater-status" 2>/dev/null || echo none)
    case $mode in
    remote)
        check "the front end exits with $(exit_status_of "$outcome") ($outcome) (got $status)" \
            same "$status" "$(exit_status_of "$outcome")"
        check "the front end prints its outcome in words" grep -q '^QuarnRemoteUpdater: ' "$run/engine.log"
        ;;
    *)
        got=$(cat "$run/outcome" 2>/dev/null || echo nothing)
        local shown=$outcome
        [[ $mode == main ]] && shown=$(shown_outcome_of "$outcome")
        check "the screen shows $shown (showed $got)" same "$got" "$shown"
        check "the stop of druv-updater ends the updater (exit status $status, 143 = SIGTERM)" same "$status" 143
        ;;
    esac
}

judge_head() {
    local package=$1 version=$2 other_package=$3 database
    database=$(head_package_database)
    check "$package $version is installed in $database (found $(head_installed_version "$package"))" \
        same "$(head_installed_version "$package")" "$version"
    check "dpkg holds $package as \"install ok installed\" (holds \"$(head_installed_status "$package")\")" \
        same "$(head_installed_status "$package")" "install ok installed"
    check "dpkg --audit finds nothing half done in $database" dpkg_audit_clean
    check "$other_package is left at $HEAD_INSTALLED" same "$(head_installed_version "$other_package")" "$HEAD_INSTALLED"
    [[ $version != "$HEAD_INSTALLED" ]] && judge_dpkg_log "$package" "$version" "$database"
    check "the host's package database knows no head package" host_knows_no_head_package
}

# dpkg syncs its database but not its log: where a power cut of the head
# loses what was not yet written (a real disk), the log lines not yet
# written back go with the page cache, while the database, judged above,
# holds the upgrade. The verdict says so instead of judging.
judge_dpkg_log() {
    local package=$1 version=$2 database=$3
    head_dpkg_log >"$OUTPUT/head-dpkg.log" 2>/dev/null
    if [[ $POWER_CUT == head:* ]] && ! head_cut_keeps_unwritten; then
        printf 'note  the head'"'"'s dpkg log is not judged after a power cut of the head (head-dpkg.log: what survived)\n' \
            >>"$OUTPUT/verdict.txt"
        return 0
    fi
    check "dpkg did the upgrade of $package in $database" dpkg_log_has_upgrade "$package" "$HEAD_INSTALLED" "$version"
}

judge_module() {
    local outcome=$1 version=$2
    check "the module reports $version (reports $(module_version_now))" same "$(module_version_now)" "$version"
    if [[ $version != "$MODULE_INSTALLED" ]]; then
        check "the module received a release" release_uploaded
    fi
    # A release refused for its signature fails the update before any copy.
    if [[ $version == "$MODULE_INSTALLED" && ($outcome != UpdateVexaFailed || $DRIVE_CHANGE != none) ]]; then
        check "the module received nothing" eval '! release_uploaded'
    elif release_uploaded; then
        check "the module received the release listed first on the drive" uploaded_release_is_first_listed
    fi
}

judge_services_and_drive() {
    check "the services were stopped and started in order, the drive unmounted before druv started" \
        journal_shows_wind_down
    check "the drive is unmounted at the end" eval '! head_drive_mounted'
    head_judge_journal
}

judge_log() {
    local mode=$1 message
    local messages=("${EXPECT_LOG[@]}")
    [[ $mode == remote ]] && messages+=("${EXPECT_LOG_REMOTE[@]}")
    [[ $mode == main ]] && messages+=("${EXPECT_LOG_MAIN[@]}")
    [[ $mode == declined ]] && messages=()
    check "the engine log shows the package index refresh" log_has_message "Running command: apt update 2>&1"
    check "the engine log shows the wind-down: stopDRUV, startDRUV, stopUpdater" log_has_wind_down
    for message in "${messages[@]}"; do
        check "the engine log holds \"$message\"" log_has_message "$message"
    done
}

# The run in directory $1 died before its front end could report anything:
# no status, and no outcome on the screen (a front end that saw the updater
# vanish says it got stuck).
reported_nothing() {
    [[ ! -e $1/updater-status && (! -e $1/outcome || $(cat "$1/outcome") == stuck-*) ]] &&
        ! grep -q '^QuarnRemoteUpdater: ' "$1/engine.log" 2>/dev/null
}

# The run that lost power: it either died with the head, reporting nothing,
# or (the module lost power) reported an honest outcome.
judge_cut_run() {
    local mode=$1 run=$OUTPUT/cut-run
    check "the power cut happened at ${POWER_CUT#*:}" test ! -e "$run/no-power-cut"
    VERDICT_PREFIX="cut-off run: " judge_head_journal "$run" "${EXPECT_CUT_JOURNAL[@]}"
    if [[ $POWER_CUT == updater:* ]]; then
        check "cut-off run: once the updater's service had stopped, druv ran and the drive was unmounted" \
            same "$(paste -sd' ' "$run/given-back" 2>/dev/null)" "druv=running drive=unmounted"
    fi
    if [[ $EXPECT_CUT_RUN == killed ]]; then
        check "the cut-off run reported no outcome" reported_nothing "$run"
    else
        VERDICT_PREFIX="cut-off run: " judge_outcome "$mode" "$EXPECT_CUT_RUN" "$run"
        check "cut-off run: it still ended with the wind-down" journal_shows_wind_down "$run/services.journal"
    fi
}

# The first run on a full disk: it failed and said why in its log, the
# instrument was wound down as always, and dpkg kept the old package whole.
judge_first_run() {
    local mode=$1 run=$OUTPUT/first-run
    VERDICT_PREFIX="first run: " judge_outcome "$mode" "$EXPECT_FIRST_RUN" "$run"
    check "first run: it ended with the wind-down" journal_shows_wind_down "$run/services.journal"
    check "first run: the engine log gives apt's reason \"$EXPECT_FIRST_RUN_REASON\"" \
        grep -qF -- "$EXPECT_FIRST_RUN_REASON" "$run/engine.log"
    check "first run: dpkg kept marlix4-dh $HEAD_INSTALLED whole (found $(cat "$run/package-state" 2>/dev/null))" \
        same "$(cat "$run/package-state" 2>/dev/null)" "$HEAD_INSTALLED install ok installed"
    check "first run: dpkg --audit found nothing half done" test ! -s "$run/dpkg-audit"
}

# A run started by hand while the first one ran: it found the lock held,
# changed nothing (the last run's journal and installation are judged
# above) and said so.
judge_second_run() {
    local mode=$1 run=$OUTPUT/second-run status
    status=$(cat "$run/updater-status" 2>/dev/null || echo none)
    check "the second run exits with 75, another run holds the lock (got $status)" same "$status" 75
    check "the second run says another update run is in progress" \
        grep -qsi '^\(QuarnRemoteUpdater: \)\?another update run is in progress' "$run/engine.log" "$run/application.log"
    check "the second run ran no command on the instrument" ran_no_command "$run"
}

ran_no_command() {
    [[ -e $1/engine.log ]] && ! grep -q 'Running command:' "$1/engine.log"
}
