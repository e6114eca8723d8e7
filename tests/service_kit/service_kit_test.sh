#!/usr/bin/env bash
# Starts the local service kit through the test wrapper and checks what the
# updater relies on: per-version replies (with the port filled in), 404 for
# the rest, the patch bytes, the first-run status, the availability flags
# (also switched while running), a busy fixed port refused, and that the
# wrapper hands back the command's status and leaves nothing listening; with
# --sign-key, each patch's detached signature verifies, a patch changed after
# the start is served as it is now, and a folder's own .sig wins.
set -uo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wrapper=$root/tests/fixtures/with_service_kit.sh
kit=$root/tools/service_kit/service_kit.sh
failures=0

check() { # name expected actual
    if [ "$2" != "$3" ]; then
        echo "FAIL $1: expected [$2], got [$3]" >&2
        failures=$((failures + 1))
    fi
}

# One datagram to the responder; prints the reply in hex, or nothing when
# none comes within a second.
udp_exchange() { # port bytes(printf format)
    exec 3<> "/dev/udp/127.0.0.1/$1"
    # shellcheck disable=SC2059
    printf "$2" >&3
    timeout 1 od -An -tx1 -N7 <&3 | tr -d ' \n'
    exec 3>&-
}

http_status() { curl -s -o /dev/null -w '%{http_code}' "$1"; }

inside() {
    local work=$1 http="http://127.0.0.1:$ORVAN_KIT_HTTP_PORT"
    local vercheck="$http/motd/vercheck.asp?productid=12123&versionuniqueid"
    echo "$ORVAN_KIT_HTTP_PORT" > "$work/http.port"

    check "manifest reply, port filled in" \
        "\\newver\\1\\lockout\\1\\fpfileid\\7\\newvername\\1.06\\dlurl\\$http/patches/OrvanPatch.exe" \
        "$(curl -s "$vercheck=V105&distid=2&gamename=orvanpc")"
    check "reply file" '\newver\0' "$(curl -s "$vercheck=V200&distid=0&gamename=orvanpc")"
    check "unknown version" 404 "$(http_status "$vercheck=V999&distid=2")"
    check "id leaving the replies folder" 404 "$(http_status "$vercheck=../replies/V105")"
    check "no id" 404 "$(http_status "$http/motd/vercheck.asp")"

    curl -s -o "$work/downloaded" "$http/patches/OrvanPatch.exe"
    check "patch bytes" same "$(cmp -s "$work/downloaded" "$work/patches/OrvanPatch.exe" && echo same)"
    curl -s -o "$work/downloaded.sig" "$http/patches/OrvanPatch.exe.sig"
    check "signature verifies" "Verified OK" \
        "$(openssl dgst -sha256 -verify "$work/public.pem" -signature "$work/downloaded.sig" "$work/downloaded")"
    curl -s -o "$work/own.sig" "$http/patches/Own.exe.sig"
    check "the folder's own signature" same "$(cmp -s "$work/own.sig" "$work/patches/Own.exe.sig" && echo same)"
    printf 'changed' >> "$work/patches/OrvanPatch.exe"
    curl -s -o "$work/downloaded" "$http/patches/OrvanPatch.exe"
    check "changed patch served as it is" same "$(cmp -s "$work/downloaded" "$work/patches/OrvanPatch.exe" && echo same)"
    check "missing patch" 404 "$(http_status "$http/patches/Other.exe")"
    check "first-run status" 503 "$(http_status "$http/xtest/insertdata.php")"

    local query='\x09\x00\x00\x00\x00didizov\x00'
    check "availability flags" fefd0900000002 "$(udp_exchange "$ORVAN_KIT_UDP_PORT" "$query")"
    bash "$kit" flags "$ORVAN_KIT_STATE_DIR" 1
    check "flags switched while running" fefd0900000001 "$(udp_exchange "$ORVAN_KIT_UDP_PORT" "$query")"
    check "malformed query unanswered" "" "$(udp_exchange "$ORVAN_KIT_UDP_PORT" '\x09\x00\x00\x00\x00didizov')"

    local message
    message=$(bash "$kit" start "$work/second" --http-port "$ORVAN_KIT_HTTP_PORT" 2>&1)
    check "busy fixed port refused" "1 busy" "$? $(grep -o busy <<< "$message")"
    bash "$kit" stop "$work/second" 2> /dev/null

    [ $failures -eq 0 ]
}

if [ "${1:-}" = --inside ]; then
    inside "$2"
    exit
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/patches" "$work/replies"
head -c 300000 /dev/urandom > "$work/patches/OrvanPatch.exe"
openssl genrsa -out "$work/signing.pem" 2048 2> /dev/null
openssl rsa -in "$work/signing.pem" -pubout -out "$work/public.pem" 2> /dev/null
printf 'own' > "$work/patches/Own.exe"
printf 'own signature' > "$work/patches/Own.exe.sig"
printf '\\newver\\0' > "$work/replies/V200.txt"
cat > "$work/manifest" << 'MANIFEST'
# comment line
V105 newver=1 lockout=1 fpfileid=7 newvername=1.06 dlurl=http://127.0.0.1:@HTTP_PORT@/patches/OrvanPatch.exe
MANIFEST

bash "$wrapper" --manifest "$work/manifest" --replies "$work/replies" --patches "$work/patches" \
    --sign-key "$work/signing.pem" --flags 2 --first-run-status 503 -- bash "${BASH_SOURCE[0]}" --inside "$work" || failures=$((failures + 1))
bash "$wrapper" -- bash -c "exit 7" 2> /dev/null
check "wrapper returns the command's status" 7 $?
if [ -s "$work/http.port" ]; then
    check "nginx stopped" refused "$(curl -s -o /dev/null "http://127.0.0.1:$(cat "$work/http.port")/" || echo refused)"
fi
if [ $failures -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "service kit: all checks passed"
