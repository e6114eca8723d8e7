#!/usr/bin/env bash
# The fetch tool as a user runs it, against the servers of
# tests/fixtures/with_servers.sh (run this script through it):
#
#   fetch_tool.sh [EMULATOR] FETCH-EXECUTABLE
#
# Checks the bytes it saves and writes out, and its exit statuses: 0 for Ok,
# the result's number for a failed request, 28 for a run ended by a time
# limit, 255 for one that cannot start.
set -uo pipefail

# shellcheck source=../support/fetch_checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/fetch_checks.sh"
base="http://127.0.0.1:$ORVAN_TEST_HTTP_PORT"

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

# Time limits, against servers that stall.
node="http://127.0.0.1:$ORVAN_TEST_CHUNKED_PORT"
started=$SECONDS
check "--max-time on a server that sends nothing: status" 28 \
    "$(run_fetch /dev/null --max-time 1 "$node/stall/silent")"
check "--max-time on a server that sends nothing: ended in time" yes \
    "$([ $((SECONDS - started)) -le 10 ] && echo yes || echo no)"
check "--speed-time on a body that stalls: status" 28 \
    "$(run_fetch /dev/null --speed-time 1 "$node/stall/body" stalled.bin)"
check "--speed-time on a body that stalls: bytes kept" 10 "$(wc -c < stalled.bin | tr -d ' ')"
check "--speed-time on a slow body that keeps coming: status" 0 \
    "$(run_fetch dripped.bin --speed-time 1 "$node/drip")"
check "--speed-time on a slow body that keeps coming: bytes" 8 "$(wc -c < dripped.bin | tr -d ' ')"
check "--max-time on a slow body: status" 28 "$(run_fetch /dev/null --max-time 1 "$node/drip")"
check "both limits on a fast body: status" 0 \
    "$(run_fetch /dev/null --max-time 60 --speed-time 10 "$base/files/1m" limited.bin)"
printf '%s\n' "$base/files/1b" "$node/stall/silent" > list.txt
check "--max-time with --parallel: status" 28 "$(run_fetch /dev/null --max-time 1 --parallel 2 list.txt)"
check "a limit that is no number: status" 255 "$(run_fetch /dev/null --max-time soon "$base/files/1b")"

end_checks "fetch tool"
