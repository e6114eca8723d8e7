#!/usr/bin/env bash
# The Windows updater program under Wine, end to end against the local
# service kit, for the outcomes that the dialog run (wine_e2e.sh) does not
# show. Yes is clicked and message boxes are dismissed by
# tools/demo_game/answer_wine_updater.sh.
#   exit-259   the patch raises the version and ends with code 259 (also the
#              "still active" code): the updater sees it end and starts the game;
# with the tests' signing key built in (KEYS_DIR):
#   signed     the kit signs the patch: applied, the game starts;
#   tampered   a mandatory patch altered after signing: never started,
#              deleted, one message box, the game stays closed;
#   unsigned   no .sig: refused the same way (optional: the game starts);
#   other-key  signed with a key the updater does not know: refused.
#
#   wine_outcomes.sh WINE UPDATER_EXE STUBS_DIR KEYS_DIR
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# Inside the kit: an action on the served patch, then the run.
if [ "${1:-}" = --run ]; then
    [ -z "$6" ] || (cd "$5" && eval "$6")
    bash "$root/tools/demo_game/answer_wine_updater.sh" "$2" "$3" "$4" "$5/result"
    cp "$ORVAN_KIT_STATE_DIR/nginx/logs/access.log" "$5/access.log" 2> /dev/null
    exit
fi

[ $# -eq 4 ] || { sed -n '2,16p' "$0" >&2; exit 2; }
wine=$1 updater=$2 stubs=$3 keys=$4
export WINEDEBUG=${WINEDEBUG:--all}
failures=0

check() { # name expected actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $scenario, $1: expected [$2], got [$3]" >&2
        failures=$((failures + 1))
    fi
}

downloaded_patches() {
    find "${WINEPREFIX:-$HOME/.wine}/drive_c/users" -ipath '*/temp/plx/orvanpatch.exe' 2> /dev/null
}
present() { [ -e "$work/game/$1" ] && echo yes || echo no; }

scenario_run() { # lockout after-start kit-options...
    local lockout=$1 after=$2
    shift 2
    work=$(mktemp -d)
    bash "$root/tools/demo_game/lay_out_sample.sh" windows "$work/game" "$work/patches" "$work/manifest" \
        --stubs "$stubs" --lockout "$lockout" || return 1
    cp "$updater" "$work/game/"
    downloaded_patches | while read -r old; do rm -f "$old"; done
    [ -z "${exit_code:-}" ] || echo "$exit_code" > "$work/game/orvan_patch_exit_code.txt"
    bash "$root/tests/fixtures/with_service_kit.sh" --manifest "$work/manifest" --patches "$work/patches" "$@" \
        -- bash "${BASH_SOURCE[0]}" --run "$wine" "$work/game/$(basename "$updater")" "$work/game" "$work" "$after"
    # The game is started as the updater ends; give it a moment to write.
    for _ in $(seq 30); do
        [ -s "$work/game/orvan_started.txt" ] && break
        sleep 0.1
    done
    check "updater status" 0 "$(cat "$work/result/status" 2> /dev/null)"
}

finish_scenario() {
    rm -rf "$work"
}

patch_refused() {
    check "patch never started" no "$(present orvan_patch_running.txt)"
    check "patch deleted" "" "$(downloaded_patches)"
    check "signature asked for" 1 "$(grep -c 'GET /patches/OrvanPatch.exe.sig ' "$work/access.log")"
    check "one message box" 1 "$(cat "$work/result/boxes")"
}

scenario=exit-259
exit_code=259 scenario_run 0 ""
check "patch applied" "V105C -> V106C" "$(tr -d '\r' < "$work/game/orvan_patched.txt" 2> /dev/null)"
check "game started" yes "$(present orvan_started.txt)"
check "no message box" 0 "$(cat "$work/result/boxes")"
finish_scenario

export ORVAN_KIT_SIGNED=1
scenario=signed
scenario_run 0 "" --sign-key "$keys/signing.pem"
check "patch applied" "V105C -> V106C" "$(tr -d '\r' < "$work/game/orvan_patched.txt" 2> /dev/null)"
check "game started" yes "$(present orvan_started.txt)"
check "no message box" 0 "$(cat "$work/result/boxes")"
finish_scenario

scenario=tampered
scenario_run 1 'printf "altered" >> patches/OrvanPatch.exe' --sign-key "$keys/signing.pem"
patch_refused
check "game stays closed" no "$(present orvan_started.txt)"
finish_scenario

scenario=unsigned
scenario_run 0 ""
patch_refused
check "game started" yes "$(present orvan_started.txt)"
finish_scenario

scenario=other-key
scenario_run 0 "" --sign-key "$keys/other.pem"
patch_refused
check "game started" yes "$(present orvan_started.txt)"
finish_scenario

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "wine outcomes: all scenarios passed"
