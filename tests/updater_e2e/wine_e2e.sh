#!/usr/bin/env bash
# The Windows updater program under Wine and Xvfb, end to end against the
# local service kit: the dialog appears while the availability check is slow,
# the optional patch is offered and Yes is clicked, the throttled download
# runs, the patch (V105C to V106C) runs and the game starts. A picture of
# each view stays in SCREENSHOT_DIR. With --https the kit serves the patch
# over https, so the download runs through the secure engine.
#
#   wine_e2e.sh WINE UPDATER_EXE STUBS_DIR SCREENSHOT_DIR [--https]
set -uo pipefail

[ $# -eq 4 ] || [ $# -eq 5 ] || { echo "usage: wine_e2e.sh WINE UPDATER_EXE STUBS_DIR SCREENSHOT_DIR [--https]" >&2; exit 2; }
wine=$1 updater=$2 stubs=$3 shots=$4
kit_extra=("${@:5}")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
failures=0

check() { # name expected actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected [$2], got [$3]" >&2
        failures=$((failures + 1))
    fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bash "$root/tools/demo_game/lay_out_sample.sh" windows "$work/game" "$work/patches" "$work/manifest" \
    --stubs "$stubs" --padding 1500000 || exit 1
# Installed beside the game, as the product is.
cp "$updater" "$work/game/"

bash "$root/tests/fixtures/with_service_kit.sh" --manifest "$work/manifest" --patches "$work/patches" \
    --patch-rate 300k --availability-delay 3500 "${kit_extra[@]}" \
    -- bash "$root/tools/demo_game/drive_wine_updater.sh" "$wine" "$(basename "$updater")" "$work/game" "$shots"
check "updater status" 0 $?

# The game is started as the updater ends; give it a moment to write.
for _ in $(seq 50); do
    [ -s "$work/game/orvan_started.txt" ] && break
    sleep 0.1
done
check "first-run marker" yes "$([ -e "$work/game/mix/ff" ] && echo yes)"
check "patch applied" "V105C -> V106C" "$(tr -d '\r' < "$work/game/orvan_patched.txt" 2> /dev/null)"
check "version after the patch" V106C "$(cat "$work/game/mix/version")"
check "game started once" 1 "$(grep -c 'Orvan started' "$work/game/orvan_started.txt" 2> /dev/null)"

# Four different views, each drawn (a blank window has one colour).
signatures=()
for view in 1-checking 2-question 3-download 4-patching; do
    colours=$(identify -format '%k' "$shots/$view.png" 2> /dev/null)
    check "$view picture drawn" yes "$([ "${colours:-0}" -gt 1 ] && echo yes)"
    signatures+=("$(identify -format '%#' "$shots/$view.png" 2> /dev/null)")
done
check "views differ" 4 "$(printf '%s\n' "${signatures[@]}" | sort -u | grep -c .)"

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed; pictures in $shots" >&2
    exit 1
fi
echo "wine end-to-end: passed; pictures in $shots"
