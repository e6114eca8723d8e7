#!/usr/bin/env bash
# Runs the Windows updater under Wine against a running service kit, answers
# its question with Yes by clicking the button, and saves a picture of each
# view of the dialog:
#
#   drive_wine_updater.sh WINE UPDATER_EXE GAME_DIR SCREENSHOT_DIR
#
# Needs an X display (Xvfb) and the kit's ORVAN_KIT_STATE_DIR. The kit should
# hold its availability reply back for a few seconds (the dialog appears only
# when the check takes over a second) and throttle the patch download; the
# patch should take a moment and mark its start in orvan_patch_running.txt
# (tools/demo_game does all of that). The pictures: 1-checking.png,
# 2-question.png, 3-download.png, 4-patching.png. The status is the
# updater's, or 1 when a view never came.
set -uo pipefail

[ $# -eq 4 ] || { sed -n '2,15p' "$0" >&2; exit 2; }
wine=$1 updater=$2 game_dir=$3 shots=$4
: "${ORVAN_KIT_STATE_DIR:?the service kit must be running}"
: "${DISPLAY:?an X display is needed (xvfb-run)}"
export WINEDEBUG=${WINEDEBUG:--all}
access_log=$ORVAN_KIT_STATE_DIR/nginx/logs/access.log
mkdir -p "$shots"
rm -f "$shots"/*.png

say() { echo "[wine run] $*"; }

# Waits up to SECONDS for a command to succeed.
wait_until() { # seconds command...
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || return 1
        kill -0 "$updater_pid" 2> /dev/null || return 1
        sleep 0.1
    done
}

dialog_window() { xdotool search --onlyvisible --name '^Orvan Updater$' 2> /dev/null | head -n 1; }
dialog_visible() { window=$(dialog_window); [ -n "$window" ]; }
queried() { grep -q 'GET /motd/vercheck.asp?.*versionuniqueid=V105' "$access_log" 2> /dev/null; }
# The download opens its file before it sends anything: that file showing up
# in the user's local application data folder tells that Yes was taken.
downloaded_patches() {
    find "${WINEPREFIX:-$HOME/.wine}/drive_c/users" -ipath '*/temp/plx/orvanpatch.exe' 2> /dev/null
}
download_started() { [ -n "$(downloaded_patches)" ]; }
patch_running() { [ -e "$game_dir/orvan_patch_running.txt" ]; }

# Saves the view once two captures a moment apart agree, so that a picture
# is never taken while the dialog is still being drawn.
shoot() { # name
    local attempt differing
    for attempt in 1 2 3 4 5 6 7 8 9 10; do
        import -window "$window" "$shots/first.png" 2> /dev/null || return 1
        sleep 0.2
        import -window "$window" "$shots/$1.png" 2> /dev/null || return 1
        differing=$(compare -metric AE "$shots/first.png" "$shots/$1.png" null: 2>&1)
        [ "${differing%% *}" = 0 ] && break
    done
    rm -f "$shots/first.png"
    say "$1 view: $shots/$1.png"
}

# Whether the dialog looks different from a saved picture.
view_differs_from() { # picture
    import -window "$window" "$shots/now.png" 2> /dev/null || return 1
    local differing
    differing=$(compare -metric AE "$1" "$shots/now.png" null: 2>&1)
    rm -f "$shots/now.png"
    [ "${differing%% *}" != 0 ]
}

click_yes() {
    local WIDTH HEIGHT X Y SCREEN WINDOW
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # Yes is at 278,66 and 65 x 15 in the dialog's 352 x 88 units: aim at its
    # centre in the window's pixels.
    xdotool mousemove --window "$window" $(((2 * 278 + 65) * WIDTH / (2 * 352))) \
        $(((2 * 66 + 15) * HEIGHT / (2 * 88))) click 1
}

give_up() {
    say "$1"
    kill "$updater_pid" 2> /dev/null
    wait "$updater_pid" 2> /dev/null
    exit 1
}

rm -f "$game_dir/orvan_patch_running.txt"
downloaded_patches | while read -r old; do rm -f "$old"; done
(cd "$game_dir" && exec "$wine" "$updater") &
updater_pid=$!
window=""

wait_until 30 dialog_visible || give_up "the dialog never appeared"
sleep 0.3
shoot 1-checking

wait_until 20 queried || give_up "the version check never came"
wait_until 10 view_differs_from "$shots/1-checking.png" || give_up "the question never came"
sleep 0.7
shoot 2-question

# A click can be lost while the window is still coming forward (it may only
# focus the button, which changes the picture too): repeat it until the
# download has begun.
clicked=0
for attempt in 1 2 3 4 5; do
    click_yes
    if wait_until 3 download_started; then
        clicked=1
        break
    fi
done
[ $clicked = 1 ] || give_up "clicking Yes changed nothing"
sleep 0.5
shoot 3-download

wait_until 40 patch_running || give_up "the patch never started"
sleep 0.7
shoot 4-patching

timeout 30 tail --pid="$updater_pid" -f /dev/null || give_up "the updater did not end"
wait "$updater_pid"
status=$?
say "the updater ended with status $status"
exit $status
