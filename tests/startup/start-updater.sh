#!/usr/bin/env bash
# Starts the real updater against the fake instrument, with a private
# /home/quarn and /run (run-in-private-home), once or more for each CASE of its
# start-up: device-environment, fonts, another-run, language, first-frame,
# questions, fills-the-screen (each function below says what it checks).
# Exits 77 (skipped) when private namespaces cannot be made.
set -euo pipefail

usage() {
    echo "usage: start-updater.sh PATH/TO/QuarnUpdater CASE..." >&2
    exit 2
}
(($# >= 2)) || usage
updater=$(readlink -f "$1")
shift
here=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")" && pwd)
fake_bin=$(readlink -f "$here/../fake-instrument/bin")

if ((EUID != 0)) || ! unshare --mount --pid --fork true 2>/dev/null; then
    echo "SKIPPED: the updater's fixed /home/quarn is mounted in private namespaces, which need root"
    exit 77
fi

scratch=$(mktemp -d)
pids=()
# unshare waits for the updater with SIGTERM ignored: SIGKILL ends it and,
# with it, the whole private PID namespace.
# shellcheck disable=SC2317 # run by the trap
cleanup() {
    local pid
    for pid in "${pids[@]}"; do
        kill -KILL "$pid" 2>/dev/null || true
    done
    wait 2>/dev/null || true
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*" >&2
    [[ -z ${run:-} ]] || cat "$run/log" >&2
    exit 1
}

# A new run's directories: its /home/quarn, its working directory (where the
# minimal platform writes each repaint as output<N>.png) and its instrument.
prepare() {
    run=$scratch/$1
    mkdir -p "$run"/{home,work,instrument}
}

# Starts the prepared run in the background with the environment changes of
# env(1) given as arguments, through `inner` (a command inside the namespaces
# that starts the updater), with the updater's own arguments from `args`.
start() {
    (
        cd "$run/work"
        exec env "$@" FAKE_INSTRUMENT_DIR="$run/instrument" PATH="$fake_bin:$PATH" QT_QUICK_BACKEND=software \
            QT_LOGGING_RULES="default.debug=true;qt.qml.connections.warning=false" \
            "$here/run-in-private-home" "$run/home" "${inner[@]}" "$updater" "${args[@]}"
    ) >"$run/log" 2>&1 &
    pids+=($!)
    updater_pid=$!
}

# Waits up to $1 seconds for the condition in the rest of the arguments.
await() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
    done
}
stop() {
    kill -KILL "$updater_pid" 2>/dev/null || true
    wait "$updater_pid" 2>/dev/null || true
}
# Gone, or ended and not yet collected.
ended() {
    local state
    state=$(ps -o stat= -p "$updater_pid" || true)
    [[ -z $state || $state == Z* ]]
}
journal_has() { grep -qx "$1" "$run/instrument/journal" 2>/dev/null; }
# The run's updater ends, with the exit status $1 (as $2 says).
ends_with() {
    local status=0
    await 60 ended || fail "$2: the updater did not end within 60 s"
    wait "$updater_pid" || status=$?
    ((status == $1)) || fail "$2: exit status $status, not $1"
}

# The commands it runs get the device's display, keyboard and Qt paths,
# whatever the service manager handed over.
device_environment() {
    local device=(QT_IM_MODULE=qtvirtualkeyboard QT_VIRTUALKEYBOARD_STYLE=quarn
        QT_VIRTUALKEYBOARD_LAYOUT_PATH=qrc:/QtQuick/VirtualKeyboard/content/layouts DISPLAY=:0.0
        XDG_SESSION_TYPE=x11 QML2_IMPORT_PATH=/home/quarn/usr/lib/qt5/qml/
        QT_PLUGIN_PATH=/home/quarn/usr/lib/qt5/plugins)
    local inherited=("${device[@]/=*/=inherited}") row disable xauthority expected variable seen
    # DISABLE_XAUTHORITY, the inherited XAUTHORITY, the one the commands see
    for row in "unset /tmp/inherited /home/x_user/.Xauthority" "empty /tmp/inherited /home/x_user/.Xauthority" \
        "1 /tmp/inherited /tmp/inherited" "0 /tmp/inherited /tmp/inherited" "1 unset unset"; do
        read -r disable xauthority expected <<<"$row"
        prepare "xauthority-$disable-${xauthority##*/}"
        touch "$run/instrument/record-env"
        # env(1) takes its removals before its assignments.
        local given=("${inherited[@]}")
        [[ $disable == unset ]] && given=(-u DISABLE_XAUTHORITY "${given[@]}") || given+=("DISABLE_XAUTHORITY=${disable/empty/}")
        [[ $xauthority == unset ]] && given=(-u XAUTHORITY "${given[@]}") || given+=("XAUTHORITY=$xauthority")
        start "${given[@]}" QT_QPA_PLATFORM=offscreen
        # The first command of the check has written its environment once the next one runs.
        await 30 journal_has "apt update" || fail "$row: the check never refreshed the index"
        for variable in "${device[@]}"; do
            grep -qx "$variable" "$run/instrument/env.systemctl" || fail "$row: the commands lack $variable"
        done
        seen=$(grep '^XAUTHORITY=' "$run/instrument/env.systemctl" || echo unset)
        [[ $seen == "${expected/#\//XAUTHORITY=/}" ]] || fail "$row: the commands see $seen"
        stop
    done
}

# Each font of /home/quarn/fonts/ is registered, with its log line, before the
# scene loads; a scene that cannot load ends the process with 255.
fonts() {
    local font=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf name expected
    prepare fonts
    mkdir -p "$run/home/fonts" "$run/home/usr/lib/qt5/qml/QtQuick/Layouts"
    echo "not a font" >"$run/home/fonts/notes.txt"
    [[ -f $font ]] && cp "$font" "$run/home/fonts/"
    # A module of the device's own QML directory that cannot load: the scene
    # imports it, so the scene cannot load either.
    printf 'module QtQuick.Layouts\nplugin qquicklayoutsplugin_missing\n' >"$run/home/usr/lib/qt5/qml/QtQuick/Layouts/qmldir"
    start QT_QPA_PLATFORM=offscreen
    ends_with 255 "a scene that cannot load"
    grep -q QtQuick.Layouts "$run/log" || fail "the log does not name the module that failed"
    [[ -f $font ]] || fail "needs the DejaVu fonts (Debian package fonts-dejavu-core) for a valid font"
    # In the order the directory lists them.
    expected="QuarnUpdater version: 1.0.0"
    while read -r name; do
        [[ $name == *.ttf ]] && expected+=$'\n'"Added font \"/home/quarn/fonts/$name\"" ||
            expected+=$'\n'"Failed to add font: \"/home/quarn/fonts/$name\""
    done < <(ls -U "$run/home/fonts")
    [[ $(grep -E '^(QuarnUpdater version:|Added font|Failed to add font:)' "$run/log") == "$expected" ]] ||
        fail "the font lines differ from: $expected"
}

# Beside a run that holds the lock it touches nothing and ends with EX_TEMPFAIL.
another_run() {
    prepare another-run
    inner=(flock --close /run/druv-updater.lock)
    start QT_QPA_PLATFORM=offscreen
    inner=()
    ends_with 75 "beside another run"
    grep -q "Another update run is in progress; exiting with status 75" "$run/log" || fail "no word of the other run"
    [[ ! -s $run/instrument/journal ]] || fail "beside another run it ran: $(cat "$run/instrument/journal")"
}

# While a page shows, its dots change the screen every second; a picture that
# stays the same across a tick is the warning box of the failed check. The
# newest frame may still be being written; the two before it are whole.
settled() {
    local frames
    mapfile -t frames < <(find "$run/work" -name 'output*.png' -printf '%T@ %p\n' | sort -n)
    ((${#frames[@]} >= 3)) || return 1
    local last lastTime previous previousTime
    read -r lastTime last <<<"${frames[-2]}"
    read -r previousTime previous <<<"${frames[-3]}"
    awk -v a="$previousTime" -v b="$lastTime" 'BEGIN { exit !(b - a >= 0.5) }' &&
        cmp -s "$last" "$previous" && cp "$last" "$run.png"
}

# The language of /home/quarn/language.ini shows on the screen, English
# without the file (the translator's own test has the codes it refuses).
language() {
    local stored
    for stored in en de none; do
        prepare "language-$stored"
        [[ $stored == none ]] || printf '[General]\nQuarnLanguage=%s\n' "$stored" >"$run/home/language.ini"
        start QT_QPA_PLATFORM=minimal:enable_fonts QT_DEBUG_BACKINGSTORE=1
        await 60 settled || fail "$stored: the screen never settled"
        stop
    done
    cmp -s "$scratch/language-en.png" "$scratch/language-de.png" && fail "German looks like English"
    cmp -s "$scratch/language-none.png" "$scratch/language-en.png" || fail "no language file does not show English"
}

# The first frame (more than one colour: text, an icon, a title bar) comes,
# and the engine's check, which begins with the window, stops the service.
has_a_frame() {
    local frame
    for frame in "$run"/work/output*.png; do
        [[ -s $frame && $(convert "$frame" -alpha off -format '%k' info: 2>/dev/null || echo 0) -gt 1 ]] && return
    done
    return 1
}
first_frame() {
    prepare first-frame
    start QT_QPA_PLATFORM=minimal:enable_fonts QT_DEBUG_BACKINGSTORE=1
    await 120 has_a_frame || fail "no frame of the scene within 120 s"
    echo "first frame after $SECONDS s"
    await 120 journal_has "systemctl stop druv" || fail "the service was never stopped"
}

# On a display without a window manager (the instrument's), the window
# takes the whole screen itself, whatever the screen's size: none carries
# out its full-screen request, and its nominal size is 640 x 480.
window_reached() {
    grep -qx "window geometry: $1" "$run/log"
}
fills_the_screen() {
    local size
    for size in 800x480 1280x800 640x480; do
        prepare "fills-$size"
        inner=("$here/on-a-bare-display" "$size")
        # The instrument's platform, whatever the test run chose for others.
        start DISABLE_XAUTHORITY=1 QT_QPA_PLATFORM=xcb
        await 60 window_reached "$size+0+0" ||
            fail "$size: the window never filled the screen ($(grep '^window geometry' "$run/log" | paste -sd' '))"
        stop
    done
    inner=()
}

# "--help" and "--version" typed on a real system are answered, with status 0,
# before anything of an update happens: no start-up message, no command on
# the instrument. Qt's own options before them change nothing. The version
# is the package's, marked in a build whose waits last a hundredth.
questions() {
    local version help row n=0
    version=$(dpkg-parsechangelog -l "$here/../../debian/changelog" -S Version)
    [[ ${UPDATER_SHORT_WAITS:-} != 1 ]] || version+="~shortwaits"
    help='^Usage: QuarnUpdater .*druv-updater\.service.*quarn-update-trigger.*journalctl -u druv-updater'
    for row in "--help|$help" "-h|$help" "--version|^QuarnUpdater ${version//./\\.}\$" \
        "-platform offscreen --version|^QuarnUpdater ${version//./\\.}\$" "-platform offscreen --help|$help"; do
        prepare "question-$((++n))"
        read -ra args <<<"${row%%|*}"
        start QT_QPA_PLATFORM=offscreen
        args=()
        ends_with 0 "${row%%|*}"
        [[ $(paste -sd' ' "$run/log") =~ ${row#*|} ]] || fail "${row%%|*}: it answered: $(head -c 300 "$run/log")"
        ! grep -q "QuarnUpdater version:" "$run/log" || fail "${row%%|*}: the application started"
        [[ ! -s $run/instrument/journal ]] || fail "${row%%|*}: the instrument saw $(cat "$run/instrument/journal")"
    done
}

inner=()
args=()
for case_name in "$@"; do
    case $case_name in
    device-environment | fonts | another-run | language | first-frame | questions | fills-the-screen) "${case_name//-/_}" ;;
    *) usage ;;
    esac
    run=""
    echo "start-up: $case_name passed"
done
