#!/usr/bin/env bash
# One run of the Windows updater under Wine against a running service kit,
# without pictures: Yes is clicked once the question is shown, and each
# message box is dismissed with Enter as it comes.
#
#   answer_wine_updater.sh WINE UPDATER_EXE GAME_DIR RESULT_DIR
#
# Needs an X display and the kit's ORVAN_KIT_STATE_DIR; the kit should answer
# at once (no availability delay), so that the dialog first shows with the
# question. Leaves in RESULT_DIR: "status" (the updater's exit status, or
# "hung") and "boxes" (how many message boxes were dismissed).
set -uo pipefail

[ $# -eq 4 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
wine=$1 updater=$2 game_dir=$3 result=$4
: "${ORVAN_KIT_STATE_DIR:?the service kit must be running}"
: "${DISPLAY:?an X display is needed (xvfb-run)}"
export WINEDEBUG=${WINEDEBUG:--all}
access_log=$ORVAN_KIT_STATE_DIR/nginx/logs/access.log
mkdir -p "$result"
echo hung > "$result/status"
echo 0 > "$result/boxes"

alive() { kill -0 "$updater_pid" 2> /dev/null; }

# The visible top-level windows of the run: the dialog, and a message box
# (empty caption) while one is open.
dialog_window() { xdotool search --onlyvisible --name '^Orvan Updater$' 2> /dev/null | head -n 1; }
message_box() {
    xdotool search --onlyvisible --name '^$' 2> /dev/null | grep -vxF "$root_window" | head -n 1
}
yes_taken() { grep -q 'GET /patches/' "$access_log" 2> /dev/null; }

click_yes() { # window
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    # Yes is at 278,66 and 65 x 15 in the dialog's 352 x 88 units.
    xdotool mousemove --window "$1" $(((2 * 278 + 65) * WIDTH / (2 * 352))) \
        $(((2 * 66 + 15) * HEIGHT / (2 * 88))) click 1
}

dismiss() { # window
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$1")"
    # The OK button sits centred near the bottom of a one-button box.
    xdotool mousemove --window "$1" $((WIDTH / 2)) $((HEIGHT - 24)) click 1
}

# The root window has no name either.
root_window=$(xdotool search --maxdepth 0 --name '' 2> /dev/null | head -n 1)
(cd "$game_dir" && exec "$wine" "$(basename "$updater")") &
updater_pid=$!

boxes=0 clicked=0
deadline=$((SECONDS + 60))
while alive && [ $SECONDS -lt $deadline ]; do
    box=$(message_box)
    if [ -n "$box" ]; then
        sleep 0.3
        dismiss "$box"
        # Counted once it has gone.
        for _ in $(seq 30); do
            [ "$(message_box)" = "$box" ] || break
            sleep 0.1
        done
        if [ "$(message_box)" != "$box" ]; then
            boxes=$((boxes + 1))
            echo $boxes > "$result/boxes"
        fi
        continue
    fi
    window=$(dialog_window)
    if [ $clicked -eq 0 ] && [ -n "$window" ] && ! yes_taken; then
        sleep 0.5
        click_yes "$window"
        for _ in $(seq 20); do
            yes_taken && break
            sleep 0.1
        done
        yes_taken && clicked=1
        continue
    fi
    sleep 0.2
done
if alive; then
    kill "$updater_pid" 2> /dev/null
    wait "$updater_pid" 2> /dev/null
    exit 1
fi
wait "$updater_pid"
status=$?
echo $status > "$result/status"
exit 0
