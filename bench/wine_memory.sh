#!/usr/bin/env bash
# Large bodies to memory in the 32-bit Windows build, under Wine: how long
# fetch.exe takes to its outcome (its exit status: 0 Ok, 1 NoMemory, ...)
# for bodies of a given size, once with a Content-Length (nginx) and once
# without one (chunked, from a Node server), and the bytes it writes out.
#
#   WINEPREFIX=... bash bench/wine_memory.sh [MIB...]     (default: 256 512)
#
# Needs the Windows build of fetch (cmake --build --preset windows --target
# fetch) and twice the largest size free under $TMPDIR. Not part of the tests.
set -euo pipefail

if [ "${1:-}" != --inside ]; then
    cd "$(dirname "$0")/.."
    fetch=$PWD/build/windows/tools/fetch/fetch.exe
    [ -f "$fetch" ] || { echo "no $fetch: build the windows preset's fetch first" >&2; exit 1; }
    export WINEDEBUG=-all
    exec bash tests/fixtures/with_servers.sh bash "$PWD/bench/wine_memory.sh" --inside "$fetch" "${@:-256 512}"
fi

fetch=$2
shift 2
sizes=($*)
fixtures=$(cd "$(dirname "$0")/../tests/fixtures" && pwd)

# From here on in the scratch folder of with_servers.sh.
# A chunked server: GET /N sends N MiB in chunks of 64 KiB.
cat > chunked_big.js << 'JS'
const http = require('http');
const fs = require('fs');
const block = Buffer.alloc(65536, 0x61);
const server = http.createServer((req, res) => {
    let left = Number(req.url.slice(1)) * 16;
    res.writeHead(200, { 'Content-Type': 'application/octet-stream' });
    const pump = () => {
        while (left > 0) {
            left--;
            if (!res.write(block)) { res.once('drain', pump); return; }
        }
        res.end();
    };
    pump();
});
server.listen(0, '127.0.0.1', () => fs.writeFileSync('chunked_big.port', String(server.address().port)));
JS
node chunked_big.js &
node_pid=$!
trap 'kill $node_pid 2> /dev/null' EXIT
while [ ! -s chunked_big.port ]; do sleep 0.05; done
chunked_base="http://127.0.0.1:$(cat chunked_big.port)"

# Wine's start-up is paid once here, not by the first measurement.
wine wineboot > /dev/null 2>&1 || true
for mib in "${sizes[@]}"; do
    node "$fixtures/pattern.js" "$ORVAN_TEST_DOCROOT/big" $((mib * 1024 * 1024))
    for form in Content-Length chunked; do
        url="http://127.0.0.1:$ORVAN_TEST_HTTP_PORT/big"
        [ $form = chunked ] && url="$chunked_base/$mib"
        start=$(date +%s.%N)
        set +e
        wine "$fetch" "$url" 2> fetch.err | wc -c > bytes.txt
        status=${PIPESTATUS[0]}
        set -e
        bytes=$(cat bytes.txt)
        end=$(date +%s.%N)
        printf '%4d MiB to memory, %-15s exit status %3d after %6.1f s, %d bytes written out\n' "$mib" "$form:" \
            "$status" "$(echo "$end - $start" | bc)" "$bytes"
    done
    rm -f "$ORVAN_TEST_DOCROOT/big"
done
