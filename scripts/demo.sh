#!/usr/bin/env bash
# The updater on a sample game folder (demo/), against local stand-ins of its
# three services, through its whole road: availability check, first-run
# fetch, version check, the question, the download with its progress, the
# patch, the check after it, and the game's start.
#
#   bash scripts/demo.sh          the Linux program in this terminal; you answer
#   bash scripts/demo.sh --yes    the same, the answer given on its input
#   bash scripts/demo.sh --wine   the Windows program under Wine (on Xvfb), Yes
#                                 clicked for you; a picture of each view is
#                                 left in build/demo-windows/screenshots/
#   bash scripts/demo.sh --tampered   (with either form) the patch is altered
#                                 after it was signed: the updater refuses it
#   bash scripts/demo.sh --https  (with either) the patch is served over
#                                 https:// by the kit's SSL 3.0 server
#
# Installs what is missing first (scripts/install-dependencies.sh). The demo
# builds live in build/demo-linux and build/demo-windows, configured to find
# the services on 127.0.0.1, HTTP port 29180 and UDP port 29190. Patches are
# signed: set-up makes a throw-away key pair in demo/keys (never committed),
# builds the updater with its public half and has the kit sign with the
# private one.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

http_port=29180
udp_port=29190
mode=terminal
answer_ahead=0
tampered=0
kit_https=()
for argument in "$@"; do
    case $argument in
        --yes) answer_ahead=1 ;;
        --wine) mode=wine ;;
        --tampered) tampered=1 ;;
        --https) kit_https=(--https) ;;
        *) sed -n '2,23p' "$0" >&2; exit 2 ;;
    esac
done

step() { printf '\n\033[1m== %s\033[0m\n' "$*"; }
fail() { echo "demo: $*" >&2; exit 1; }

kit=$root/tools/service_kit/service_kit.sh
state_dir=""
stop_services() {
    if [ -n "$state_dir" ]; then
        bash "$kit" stop "$state_dir" > /dev/null 2>&1 || true
        echo "(services stopped)"
    fi
}
trap stop_services EXIT

step "Checking the tools (installs what is missing)"
bash scripts/install-dependencies.sh
export WINEDEBUG=-all

step "Making the demo's signing key pair (demo/keys, thrown away with demo/)"
keys=$root/demo/keys
mkdir -p "$keys"
if [ ! -s "$keys/signing.pem" ] || [ ! -s "$keys/signing.pub.pem" ]; then
    openssl genrsa -out "$keys/signing.pem" 3072 2> /dev/null || fail "openssl could not make a key"
    openssl rsa -in "$keys/signing.pem" -pubout -out "$keys/signing.pub.pem" 2> /dev/null
fi
echo "private key $keys/signing.pem signs; its public half is built into the updater"

endpoints=(
    -DORVAN_AVAILABILITY_HOST=127.0.0.1 -DORVAN_AVAILABILITY_PORT=$udp_port
    -DORVAN_VERSION_CHECK_HOST=127.0.0.1:$http_port -DORVAN_WEB_HOST=127.0.0.1:$http_port
    -DORVAN_PATCH_PUBLIC_KEY="$keys/signing.pub.pem"
    -DORVAN_BUILD_TESTS=OFF
)

build() { # preset build_dir targets...
    local preset=$1 dir=$2
    shift 2
    local log=$dir.log
    mkdir -p build
    if ! { cmake --preset "$preset" -B "$dir" "${endpoints[@]}" && cmake --build "$dir" -j "$(nproc)" --target "$@"; } > "$log" 2>&1; then
        tail -n 40 "$log" >&2
        fail "the build in $dir failed (whole log: $log)"
    fi
    rm -f "$log"
}

start_services() { # place rate delay
    state_dir=$1/services
    bash "$kit" stop "$state_dir" > /dev/null 2>&1 || true
    if ! bash "$kit" start "$state_dir" --http-port $http_port --udp-port $udp_port \
        --manifest "$1/manifest" --patches "$1/patches" --patch-rate "$2" --availability-delay "$3" \
        --sign-key "$keys/signing.pem" "${kit_https[@]}"; then
        fail "the services could not start on the demo's fixed ports (is another demo running?)"
    fi
    if [ $tampered -eq 1 ]; then
        # After the kit has signed it: what a hostile server or network would serve.
        printf 'tampered' >> "$1/patches/OrvanPatch.exe"
        echo "the patch was altered after signing: the updater must refuse it"
    fi
    set -a
    # shellcheck source=/dev/null
    . "$state_dir/env"
    set +a
}

report() { # game_dir data_dir
    local game=$1 data=$2
    # The game starts as the updater ends: give it a moment to say so.
    for _ in $(seq 50); do
        [ ! -s "$game/orvan_started.txt" ] || break
        sleep 0.1
    done
    step "Afterwards"
    echo "mix/version: $(head -c 5 "$game/mix/version")"
    if [ -s "$game/orvan_patched.txt" ]; then
        echo "patch applied: $(tr -d '\r' < "$game/orvan_patched.txt")"
    elif [ $tampered -eq 1 ]; then
        echo "the altered patch was refused: never started$(find "$data" -ipath '*/temp/plx/orvanpatch.exe' 2> /dev/null | grep -q . || echo ", and deleted")"
    fi
    [ ! -e "$game/mix/dontupdate" ] || echo "mix/dontupdate exists: the patch was declined"
    if [ -s "$game/orvan_started.txt" ]; then
        echo "the game was started: $(tr -d '\r' < "$game/orvan_started.txt" | head -n 1)"
        return 0
    fi
    echo "the game was not started"
    return 1
}

if [ "$mode" = terminal ]; then
    place=$root/demo/linux
    step "Building the Linux updater (build/demo-linux)"
    build linux build/demo-linux orvan_updater
    program=build/demo-linux/updater/orvan_updater
    [ -x "$program" ] || fail "no $program after the build"

    step "Laying out the sample game in demo/linux/game"
    bash tools/demo_game/lay_out_sample.sh linux "$place/game" "$place/patches" "$place/manifest" --padding 1200000
    cp "$program" "$place/game/"
    rm -rf "$place/data"
    echo "mix/version: V105C; a patch to V106 is waiting on the version-check service"

    step "Starting the services"
    start_services "$place" 400k 1500

    step "Running the updater"
    echo "(the patch is downloaded below demo/linux/data, standing in for the user's data folder)"
    cd "$place/game"
    status=0
    if [ $answer_ahead -eq 1 ]; then
        echo "(answering y on its input)"
        printf 'y\n' | XDG_DATA_HOME="$place/data" ./orvan_updater || status=$?
    else
        XDG_DATA_HOME="$place/data" ./orvan_updater || status=$?
    fi
    cd "$root"
    [ $status -eq 0 ] || fail "the updater ended with status $status"
    report "$place/game" "$place/data"
    exit
fi

place=$root/demo/windows
step "Building the Windows updater and the stand-in game and patch (build/demo-windows)"
build windows build/demo-windows OrvanUpdater orvan_demo_game orvan_demo_patch
program=build/demo-windows/updater/OrvanUpdater.exe
[ -f "$program" ] || fail "no $program after the build"

step "Laying out the sample game in demo/windows/game"
bash tools/demo_game/lay_out_sample.sh windows "$place/game" "$place/patches" "$place/manifest" \
    --stubs build/demo-windows/tools/demo_game --padding 1500000
cp "$program" "$place/game/"
echo "mix/version: V105C; a patch to V106 is waiting on the version-check service"

step "Starting the services"
start_services "$place" 300k 3000

step "Running OrvanUpdater.exe under Wine on a virtual display"
shots=$root/build/demo-windows/screenshots
wine_data=${WINEPREFIX:-$HOME/.wine}/drive_c/users
if [ $tampered -eq 1 ]; then
    # Yes is clicked, and the updater's message box is answered.
    xvfb-run -a -s "-screen 0 1024x768x24" \
        bash tools/demo_game/answer_wine_updater.sh wine OrvanUpdater.exe "$place/game" "$place/result" \
        || fail "the Wine run did not go through"
    echo "message boxes shown: $(cat "$place/result/boxes")"
    report "$place/game" "$wine_data"
    exit
fi
xvfb-run -a -s "-screen 0 1024x768x24" \
    bash tools/demo_game/drive_wine_updater.sh wine OrvanUpdater.exe "$place/game" "$shots" \
    || fail "the Wine run did not go through (pictures so far in $shots)"
report "$place/game" "$wine_data"
echo "pictures of the dialog's views: $shots/"
