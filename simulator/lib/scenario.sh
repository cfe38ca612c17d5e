# shellcheck shell=bash
# Scenarios: scenarios/defaults holds every setting; a scenario file changes
# a few of them and states what each front end must end with.

scenario_file() {
    printf '%s/scenarios/%s.scenario' "$SIM_DIR" "$1"
}

list_scenarios() {
    local file
    for file in "$SIM_DIR"/scenarios/*.scenario; do
        basename "$file" .scenario
    done
}

print_scenarios() {
    local name
    for name in $(list_scenarios); do
        (
            load_scenario "$name"
            printf '  %-34s %s\n' "$name" "$SUMMARY"
        )
    done
}

load_scenario() {
    local file
    file=$(scenario_file "$1")
    [[ -f $file ]] || die "unknown scenario '$1'; known: $(list_scenarios | tr '\n' ' ')"
    # shellcheck source=/dev/null
    source "$SIM_DIR/scenarios/defaults"
    # shellcheck source=/dev/null
    source "$file"
    SCENARIO=$1
    check_scenario
}

# A mistyped setting would silently simulate something else: refuse it.
check_scenario() {
    one_of HEAD_PACKAGE installable unmet-dependency
    one_of DRIVE_INDEX readable garbled
    one_of HEAD_LISTS intact torn
    one_of MODULE_INSTALL_SCRIPT installs breaks-module rewrites-in-place
    one_of MODULE_LINK up down
    [[ $MODULE_RESTART_SECONDS =~ ^([0-9]+|never)$ ]] || die "$SCENARIO: MODULE_RESTART_SECONDS is '$MODULE_RESTART_SECONDS'"
    [[ $MODULE_REFUSED_UPLOADS =~ ^([0-9]+|all)$ ]] || die "$SCENARIO: MODULE_REFUSED_UPLOADS is '$MODULE_REFUSED_UPLOADS'"
    check_planned_events
    [[ $LANGUAGE =~ ^[A-Za-z_]+$ ]] || die "$SCENARIO: LANGUAGE is '$LANGUAGE'"
    [[ $HEAD_LOCALE =~ ^[A-Za-z_@]+\.UTF-8$ ]] || die "$SCENARIO: HEAD_LOCALE is '$HEAD_LOCALE'"
    [[ -z $HEAD_SCREEN || $HEAD_SCREEN =~ ^[1-9][0-9]*x[1-9][0-9]*$ ]] || die "$SCENARIO: HEAD_SCREEN is '$HEAD_SCREEN'"
    one_of STICK_FORMAT fat32 fat32-whole exfat fat16
    one_of STICK_HOLDS debs no-debs
    one_of STICK_AFTER_POWER_CUT replugged left-in
    [[ $HEAD_PACKAGE_MB =~ ^[0-9]+$ ]] || die "$SCENARIO: HEAD_PACKAGE_MB is '$HEAD_PACKAGE_MB'"
    one_of HEAD_DISK roomy full
    one_of EXPECT_FIRST_RUN UpdateFailed UpdateFinished
    local expectation
    local form='^(NoUpdates|UpdateFinished|CheckUpdateFailed|UpdateMirrorsFailed|UpdateFailed|UpdateVexaFailed|NotStarted) [^ ]+ [^ ]+$'
    for expectation in "$EXPECT_MAIN" "$EXPECT_REMOTE"; do
        [[ $expectation =~ $form ]] ||
            die "$SCENARIO: expectation '$expectation' is not 'Outcome headVersion moduleVersion'"
    done
}

one_of() {
    local name=$1 value=${!1}
    shift
    local allowed
    for allowed in "$@"; do
        [[ $value == "$allowed" ]] && return 0
    done
    die "$SCENARIO: $name is '$value'; allowed: $*"
}

# What a scenario plans during the run: a power cut ("head:POINT" or
# "module:POINT"), a second run or the drive pulled at a point.
check_planned_events() {
    if [[ -n $POWER_CUT ]]; then
        if ! [[ $POWER_CUT =~ ^(head|module|updater):(.+)$ ]] || ! is_point "${BASH_REMATCH[2]}"; then
            die "$SCENARIO: POWER_CUT is '$POWER_CUT'; it takes head:POINT, module:POINT or updater:POINT, POINT one of ${POINTS[*]}"
        fi
        [[ $EXPECT_CUT_RUN =~ ^(killed|NoUpdates|UpdateFinished|CheckUpdateFailed|UpdateMirrorsFailed|UpdateFailed|UpdateVexaFailed)$ ]] ||
            die "$SCENARIO: EXPECT_CUT_RUN is '$EXPECT_CUT_RUN'"
    fi
    local setting
    for setting in SECOND_RUN_AT DRIVE_PULLED_AT; do
        [[ -z ${!setting} ]] || is_point "${!setting}" || die "$SCENARIO: $setting is '${!setting}'; points: ${POINTS[*]}"
    done
    [[ $FRONT_ENDS =~ ^(main|remote)( (main|remote))?$ ]] || die "$SCENARIO: FRONT_ENDS is '$FRONT_ENDS'"
    [[ $HEADS =~ ^(namespace|vm)( (namespace|vm))?$ ]] || die "$SCENARIO: HEADS is '$HEADS'"
}
