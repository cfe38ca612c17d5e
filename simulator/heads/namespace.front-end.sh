# shellcheck shell=bash
# A front-end driver on the namespace head: it runs inside the head's
# namespaces, the updater is started through the fake service manager's
# run-as-service, and the screen is the X display :0 (Xvfb, or a person's
# display), read with ImageMagick's import and pressed with xdotool. The
# operations are described in lib/head-kind.sh.

require_front_end_tools Xvfb xauth mcookie xdotool import
export DISPLAY=:0
export XAUTHORITY=/home/x_user/.Xauthority
DISPLAY_PID=""
UPDATER_PID=""

# The head's own display :0, with the authority file the updater expects.
# Without -noreset the server resets when its last client leaves (the probe
# below), and an updater connecting during the reset finds no display.
screen_start() {
    touch "$XAUTHORITY"
    xauth -q -f "$XAUTHORITY" add :0 . "$(mcookie)"
    Xvfb :0 -screen 0 "${SIM_SCREEN:-1024x768}x24" -nolisten tcp -noreset -auth "$XAUTHORITY" >"$SIM_OUTPUT/display.log" 2>&1 &
    DISPLAY_PID=$!
    # Ended by PID on the way out; no job report about it.
    disown "$DISPLAY_PID"
    for _ in $(seq 100); do
        xdotool getdisplaygeometry >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "front end: the display did not start; see $SIM_OUTPUT/display.log" >&2
    exit 1
}

screen_shot() {
    import -silent -window root "$1" 2>/dev/null
}

screen_click() {
    xdotool mousemove --sync "$1" "$2" click 1
    sleep 0.2
    xdotool mousemove 1 1
}

# The updater chooses its display and platform itself.
updater_start() {
    local program=$1 messages=$2
    : >"$SIM_OUTPUT/engine.log"
    : >"$messages"
    env -u QT_QPA_PLATFORM run-as-service druv-updater "$program" >>"$SIM_OUTPUT/engine.log" 2>>"$messages" &
    UPDATER_PID=$!
}

updater_running() {
    kill -0 "$UPDATER_PID" 2>/dev/null
}

# Ends the updater when it is still running after $1 seconds.
updater_wait_for_end() {
    local seconds=$1 status=0
    for _ in $(seq $((seconds * 10))); do
        updater_running || break
        sleep 0.1
    done
    updater_running && echo "front end: the updater is still running after $seconds s; ending it" >&2
    kill -KILL "$UPDATER_PID" 2>/dev/null || true
    wait "$UPDATER_PID" || status=$?
    UPDATER_PID=""
    echo "$status" >"$SIM_OUTPUT/updater-status"
    echo "front end: the updater ended with status $status" >&2
}

updater_run_by_hand() {
    local program=$1 messages=$2
    : >"$SIM_OUTPUT/engine.log"
    : >"$messages"
    "$program" >>"$SIM_OUTPUT/engine.log" 2>>"$messages" &
    UPDATER_PID=$!
    updater_wait_for_end 90
}

front_end_clean_up() {
    local pid
    for pid in "$UPDATER_PID" "$DISPLAY_PID"; do
        [[ -n $pid ]] && kill -KILL "$pid" 2>/dev/null
    done
    return 0
}
