#!/usr/bin/env bash
# The fetch tool as a user runs it, against the servers of
# tests/fixtures/with_servers.sh (run this script through it):
#
#   fetch_tool.sh [EMULATOR] FETCH-EXECUTABLE
#
# Checks the bytes it saves and writes out, and its exit statuses: 0 for Ok,
# the result's number for a failed request, 255 for one that cannot start.
set -uo pipefail

fetch=("$@")
base="http://127.0.0.1:$ORVAN_TEST_HTTP_PORT"
failures=0

check() {
    local what=$1 expected=$2 actual=$3
    if [ "$expected" != "$actual" ]; then
        echo "FAILED: $what: expected $expected, got $actual"
        failures=$((failures + 1))
    fi
}

# Runs fetch with its standard output going to OUTPUT; prints its exit status.
run_fetch() {
    local output=$1
    shift
    "${fetch[@]}" "$@" > "$output" 2> fetch.err
    echo $?
}

check "saving 16 MiB: status" 0 "$(run_fetch /dev/null "$base/files/16m" saved.bin)"
cmp -s saved.bin "$ORVAN_TEST_DOCROOT/files/16m" || check "saving 16 MiB: bytes" same different
# Standard output must take the bytes unchanged (no line-ending translation).
check "1 MiB to standard output: status" 0 "$(run_fetch written.bin "$base/files/1m")"
cmp -s written.bin "$ORVAN_TEST_DOCROOT/files/1m" || check "1 MiB to standard output: bytes" same different
check "missing file: status" 11 "$(run_fetch /dev/null "$base/files/missing" missing.bin)"
check "unwritable file: status" 255 "$(run_fetch /dev/null "$base/files/1b" no-such-folder/file.bin)"
check "empty URL: status" 255 "$(run_fetch /dev/null "")"

printf '%s\n' "$base/files/1m" "$base/files/1b" "$base/files/0b" > list.txt
check "--parallel: status" 0 "$(run_fetch /dev/null --parallel 2 list.txt)"
printf '%s\n' "$base/files/1b" "$base/status/503" "$base/files/1b" > list.txt
check "--parallel with a failure: status" 12 "$(run_fetch /dev/null --parallel 3 list.txt)"

[ $failures -eq 0 ] && echo "fetch tool: all checks passed"
exit $((failures > 0))
