#!/usr/bin/env bash
# The Linux updater program, end to end against the local service kit, its
# answers given through a pipe:
#   accept   an optional patch is offered, "y": downloaded, run (V105C becomes
#            V106C), checked again (nothing more), and the game starts;
#   decline  a mandatory patch, "n": nothing is downloaded, the game stays
#            closed, and the refusal is not remembered (mix/dontupdate would
#            skip the check at every later start);
#   unapplied  a mandatory patch that ends (with code 0) leaving mix/version
#            as it was: "Error Trying to Apply The Patch", the game stays closed;
#   down     the availability service says unavailable: no version check,
#            the game starts at once;
#   quiet    the version-check service accepts and never answers: given up
#            after the (shortened) limit, the game starts;
#   https    as accept, with the patch served over https by the kit's SSL
#            server, so the download runs through the secure engine.
# and with the tests' signing key built in (KEYS_DIR, see
# tests/updater/CMakeLists.txt), the kit signing the patch with --sign-key:
#   signed      the signed patch is applied;
#   tampered    the patch altered after signing, a mandatory one: never
#               started, deleted, "Error Downloading The Patch", no game;
#   unsigned    no .sig beside the patch: refused the same way (optional:
#               the game starts);
#   other-key   signed with a key the updater does not know: refused.
#
#   terminal_e2e.sh UPDATER_PROGRAM KEYS_DIR
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
failures=0

check() { # name expected actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $scenario, $1: expected [$2], got [$3]" >&2
        failures=$((failures + 1))
    fi
}

# Runs inside the kit: the program in the game folder, answers on its input.
run_updater() { # program work answers
    local program=$1 work=$2 answers=$3
    cd "$work/game" || return 1
    printf "$answers" | XDG_DATA_HOME="$work/data" timeout 60 "$program" > "$work/transcript" 2>&1
    echo $? > "$work/status"
    cp "$ORVAN_KIT_STATE_DIR/nginx/logs/access.log" "$work/access.log" 2> /dev/null || : > "$work/access.log"
    cp "$ORVAN_KIT_STATE_DIR/availability.log" "$work/availability.log" 2> /dev/null || : > "$work/availability.log"
    cp "$ORVAN_KIT_STATE_DIR/https/access.log" "$work/https.log" 2> /dev/null || : > "$work/https.log"
}

if [ "${1:-}" = --run ]; then
    # An action on the served patch once the kit has signed it.
    [ -z "${5:-}" ] || (cd "$3" && eval "$5")
    run_updater "$2" "$3" "$4"
    exit
fi

[ $# -eq 2 ] || { echo "usage: terminal_e2e.sh UPDATER_PROGRAM KEYS_DIR" >&2; exit 2; }
program=$(realpath "$1")
keys=$(realpath "$2")

scenario_work() { # lockout answers kit-options...
    local lockout=$1 answers=$2
    shift 2
    work=$(mktemp -d)
    bash "$root/tools/demo_game/lay_out_sample.sh" linux "$work/game" "$work/patches" "$work/manifest" \
        --padding 200000 --lockout "$lockout"
    [ -z "${patch_script:-}" ] || printf '%s' "$patch_script" > "$work/patches/OrvanPatch.exe"
    bash "$root/tests/fixtures/with_service_kit.sh" --manifest "$work/manifest" --patches "$work/patches" "$@" \
        -- bash "${BASH_SOURCE[0]}" --run "$program" "$work" "$answers" "${after_start:-}"
}

requests() { grep -c "$1" "$work/access.log"; }
present() { [ -e "$work/game/$1" ] && echo yes || echo no; }

finish_scenario() {
    local before=$failures
    check "exit status" 0 "$(cat "$work/status" 2> /dev/null)"
    if [ $failures -ne $before ]; then
        echo "--- $scenario transcript" >&2
        cat "$work/transcript" >&2
        echo "--- $scenario requests" >&2
        cat "$work/access.log" >&2
    fi
    rm -rf "$work"
}

scenario=accept
scenario_work 0 'y\n'
check "first-run fetch" 1 "$(requests 'GET /xtest/insertdata.php ')"
check "first-run marker left empty" 0 "$(stat -c %s "$work/game/mix/ff" 2> /dev/null)"
check "query for the installed version" 1 "$(requests 'versionuniqueid=V105&distid=2')"
check "patch downloaded whole" same \
    "$(cmp -s "$work/data/temp/PLX/OrvanPatch.exe" "$work/patches/OrvanPatch.exe" && echo same)"
check "patch applied" "V105C -> V106C" "$(cat "$work/game/orvan_patched.txt" 2> /dev/null)"
check "version after the patch" V106C "$(cat "$work/game/mix/version")"
check "query again after the patch" 1 "$(requests 'versionuniqueid=V106&distid=2')"
check "game started once" 1 "$(grep -c 'Orvan started' "$work/game/orvan_started.txt" 2> /dev/null)"
check "no refusal remembered" no "$(present mix/dontupdate)"
finish_scenario

scenario=decline
scenario_work 1 'n\n\n'
check "query for the installed version" 1 "$(requests 'versionuniqueid=V105')"
check "nothing downloaded" 0 "$(requests 'GET /patches/')"
check "refusal not remembered" no "$(present mix/dontupdate)"
check "version unchanged" V105C "$(cat "$work/game/mix/version")"
check "game stays closed" no "$(present orvan_started.txt)"
finish_scenario

scenario=unapplied
patch_script=$'#!/bin/sh\n: > orvan_patch_running.txt\nexit 0\n'
scenario_work 1 'y\n\n'
patch_script=""
check "patch ran" yes "$(present orvan_patch_running.txt)"
check "version unchanged" V105C "$(cat "$work/game/mix/version")"
check "apply error shown" 1 "$(grep -c 'Error Trying to Apply The Patch' "$work/transcript")"
check "game stays closed" no "$(present orvan_started.txt)"
finish_scenario

scenario=down
scenario_work 0 '' --flags 1
check "availability asked" 1 "$(grep -c answered "$work/availability.log")"
check "no version check" 0 "$(requests vercheck)"
check "game started" yes "$(present orvan_started.txt)"
finish_scenario

scenario=quiet
# A version-check server that accepts connections and never answers.
quiet_log=$(mktemp)
node -e "require('net').createServer(() => {}).listen(0, '127.0.0.1', function () {
    console.log(this.address().port); })" > "$quiet_log" &
quiet_server=$!
for _ in $(seq 100); do [ -s "$quiet_log" ] && break; sleep 0.05; done
started=$SECONDS
ORVAN_KIT_TIME_LIMITS=1500,3000 ORVAN_KIT_VERSION_CHECK_PORT=$(head -n 1 "$quiet_log") scenario_work 0 ''
check "ended within the limit" yes "$([ $((SECONDS - started)) -lt 20 ] && echo yes)"
kill "$quiet_server" 2> /dev/null
wait "$quiet_server" 2> /dev/null
rm -f "$quiet_log"
check "no version check reached the kit" 0 "$(requests vercheck)"
check "game started" yes "$(present orvan_started.txt)"
finish_scenario

scenario=https
scenario_work 0 'y\n' --https
check "no download in the clear" 0 "$(requests 'GET /patches/')"
check "download over https" 1 "$(grep -c 'request: GET /patches/OrvanPatch.exe' "$work/https.log")"
check "patch downloaded whole" same \
    "$(cmp -s "$work/data/temp/PLX/OrvanPatch.exe" "$work/patches/OrvanPatch.exe" && echo same)"
check "patch applied" "V105C -> V106C" "$(cat "$work/game/orvan_patched.txt" 2> /dev/null)"
check "game started once" 1 "$(grep -c 'Orvan started' "$work/game/orvan_started.txt" 2> /dev/null)"
finish_scenario

patch_refused() { # name
    check "patch never started" no "$(present orvan_patch_running.txt)"
    check "patch deleted" no "$([ -e "$work/data/temp/PLX/OrvanPatch.exe" ] && echo yes || echo no)"
    check "signature asked for" 1 "$(requests 'GET /patches/OrvanPatch.exe.sig ')"
    check "download failure shown" 1 "$(grep -c 'Error Downloading The Patch' "$work/transcript")"
}

export ORVAN_KIT_SIGNED=1
scenario=signed
scenario_work 0 'y\n' --sign-key "$keys/signing.pem"
check "signature asked for" 1 "$(requests 'GET /patches/OrvanPatch.exe.sig ')"
check "patch applied" "V105C -> V106C" "$(cat "$work/game/orvan_patched.txt" 2> /dev/null)"
check "game started once" 1 "$(grep -c 'Orvan started' "$work/game/orvan_started.txt" 2> /dev/null)"
finish_scenario

scenario=tampered
after_start='printf "\n# altered\n" >> patches/OrvanPatch.exe'
scenario_work 1 'y\n\n' --sign-key "$keys/signing.pem"
after_start=""
patch_refused
check "version unchanged" V105C "$(cat "$work/game/mix/version")"
check "game stays closed" no "$(present orvan_started.txt)"
finish_scenario

scenario=unsigned
scenario_work 0 'y\n\n'
patch_refused
check "game started" yes "$(present orvan_started.txt)"
finish_scenario

scenario=other-key
scenario_work 0 'y\n\n' --sign-key "$keys/other.pem"
patch_refused
check "game started" yes "$(present orvan_started.txt)"
finish_scenario
unset ORVAN_KIT_SIGNED

if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "terminal end-to-end: all scenarios passed"
