#!/usr/bin/env bash
# The fetch tool's POST options as a user runs them, against the POST server
# of tests/fixtures/with_servers.sh (run this script through it):
#
#   fetch_post.sh [EMULATOR] FETCH-EXECUTABLE
#
# Posts a form, a multipart body with files, an XML document and a DIME
# message, and checks what the server's parsers made of them and the exact
# bytes that arrived. Natively it also posts a sparse file of 3 GiB and
# compares the SHA-256 of what the sink received with the body's own.
set -uo pipefail

fetch=("$@")
base="http://127.0.0.1:$ORVAN_TEST_POST_PORT"
failures=0
boundary='Qr4G823s23d---<<><><<<>--7d118e0536'

check() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        echo "FAILED: $what: expected [$expected], got [$actual]"
        failures=$((failures + 1))
    fi
}

hex() { od -An -v -tx1 | tr -d ' \n'; }
sha() { sha256sum | cut -d' ' -f1; }
# The value of a line of the server's reply in reply.txt.
line() { sed -n "s/^$1 //p" reply.txt; }

# post WHAT EXPECTED-STATUS ARGS...: runs fetch with its reply in reply.txt.
post() {
    local what=$1 expected=$2
    shift 2
    "${fetch[@]}" "$@" > reply.txt 2> fetch.err
    check "$what: exit status" "$expected" "$?"
}

printf 'hello' > f.txt
: > empty.bin
printf '<a/>' > d.xml

check "--help lists the file option" 1 "$("${fetch[@]}" --help | grep -c -- '-F NAME=@PATH')"

post "form" 0 -d "a=x y" -d "b=1&2" -d "c=" "$base/echo"
check "form: bytes" "$(printf 'a=x+y&b=1%%262&c=' | hex)" "$(line body)"
check "form: length" "16 of 16" "$(line received)"
check "form: fields" '"a" "x y"|"b" "1&2"|"c" ""' "$(line field | paste -sd'|')"

post "multipart" 0 -F x=1 -F "f=@f.txt;type=text/plain" -F e=@empty.bin "$base/echo"
{ printf -- '--%s\r\nContent-Disposition: form-data; name="x"\r\n\r\n1' "$boundary"
           printf -- '\r\n--%s\r\nContent-Disposition: form-data; name="f"; filename="f.txt"\r\nContent-Type: text/plain\r\n\r\nhello' "$boundary"
           printf -- '\r\n--%s\r\nContent-Disposition: form-data; name="e"; filename="empty.bin"\r\nContent-Type: application/octet-stream\r\n\r\n' "$boundary"
           printf -- '\r\n--%s--\r\n' "$boundary"; } > expected.bin
check "multipart: bytes" "$(hex < expected.bin)" "$(line body)"
check "multipart: field" '"x" "1"' "$(line field)"
check "multipart: files" "\"f\" \"f.txt\" \"text/plain\" 5 $(sha < f.txt)|\"e\" \"empty.bin\" \"application/octet-stream\" 0 $(sha < empty.bin)" \
    "$(line file | paste -sd'|')"

post "XML" 0 --xml d.xml "$base/echo"
check "XML: bytes" "$(hex < d.xml)" "$(line body)"
check "XML: type" '"text/xml"' "$(line content-type)"

post "DIME" 0 --dime --xml d.xml -F f=@f.txt "$base/echo"
{ printf '\x0c\x20\x00\x00\x00\x07\x00\x29\x00\x00\x00\x04cid:id0\x00http://schemas.xmlsoap.org/soap/envelope/\x00\x00\x00<a/>'
       printf '\x0a\x10\x00\x00\x00\x01\x00\x18\x00\x00\x00\x05f\x00\x00\x00application/octet-streamhello\x00\x00\x00'; } > expected.bin
check "DIME: bytes" "$(hex < expected.bin)" "$(line body)"
check "DIME: type" '"application/dime"' "$(line content-type)"

post "redirected POST" 0 -d a=1 "$base/redirect"
check "redirected POST: goes on as GET" '"GET"' "$(line method)"
post "refused POST" 12 -F f=@f.txt "$base/status/500"
post "missing file" 255 -F f=@missing.bin "$base/echo"
post "field without a value" 255 -F novalue "$base/echo"

if [ "$#" -eq 1 ]; then
    size=$((3 * 1024 * 1024 * 1024 + 5))
    printf 'start' > big.bin
    truncate -s "$size" big.bin
    printf 'end' | dd of=big.bin bs=1 seek=$((size - 3)) conv=notrunc status=none
    post "3 GiB file" 0 -F big=@big.bin "$base/sink"
    printf -- '--%s\r\nContent-Disposition: form-data; name="big"; filename="big.bin"\r\nContent-Type: application/octet-stream\r\n\r\n' "$boundary" > head.bin
    printf -- '\r\n--%s--\r\n' "$boundary" > closing.bin
    total=$(($(stat -c %s head.bin) + size + $(stat -c %s closing.bin)))
    check "3 GiB file: length" "$total of $total" "$(line received)"
    check "3 GiB file: SHA-256" "$(cat head.bin big.bin closing.bin | sha)" "$(line sha256)"
    rm -f big.bin
fi

[ $failures -eq 0 ] && echo "fetch posts: all checks passed"
exit $((failures > 0))
