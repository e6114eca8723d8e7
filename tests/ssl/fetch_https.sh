#!/usr/bin/env bash
# The fetch tool over "https://" as a user runs it, against the JDK's SSL
# server of tests/fixtures/with_ssl_server.sh (run this script through it):
#
#   fetch_https.sh [EMULATOR] FETCH-EXECUTABLE
#
# A body saved to a file, 64 MiB compared by SHA-256, and a tampered
# connection that must fail with SecureChannelError (exit status 17), and
# --pin-sha256 with the server's key and with another.
set -uo pipefail

# shellcheck source=../support/fetch_checks.sh
. "$(dirname "${BASH_SOURCE[0]}")/../support/fetch_checks.sh"
secure="https://127.0.0.1:$ORVAN_TEST_SSL_PORT_RSA2048"

# The pattern's first N bytes, as the server makes them.
pattern_sha256() {
    node -e '
        const size = Number(process.argv[1]);
        const hash = require("crypto").createHash("sha256");
        const piece = Buffer.alloc(1 << 20);
        for (let offset = 0; offset < size; offset += piece.length) {
            for (let k = 0; k < piece.length / 4; k++)
                piece.writeUInt32LE(Math.imul(offset / 4 + k + 1, 2654435761) >>> 0, 4 * k);
            hash.update(piece.subarray(0, Math.min(piece.length, size - offset)));
        }
        console.log(hash.digest("hex"));' "$1"
}

check "100003 bytes: status" 0 "$(run_fetch /dev/null "$secure/bytes/100003" small.bin)"
check "100003 bytes: SHA-256" "$(pattern_sha256 100003)" "$(sha256sum < small.bin | cut -d' ' -f1)"

check "64 MiB: status" 0 "$(run_fetch /dev/null "$secure/bytes/67108864" big.bin)"
check "64 MiB: SHA-256" "$(pattern_sha256 67108864)" "$(sha256sum < big.bin | cut -d' ' -f1)"
rm -f big.bin

tampered="https://127.0.0.1:$ORVAN_TEST_RELAY_PORT_FLIP_DATA/bytes/5000"
check "one byte flipped on the way: status" 17 "$(run_fetch /dev/null "$tampered" tampered.bin)"
check "one byte flipped on the way: bytes kept" 0 "$(stat -c %s tampered.bin 2> /dev/null || echo 0)"

check "right pin: status" 0 \
    "$(run_fetch /dev/null --pin-sha256 "$ORVAN_TEST_SSL_PIN_RSA2048" "$secure/bytes/10" pinned.bin)"
check "wrong pin: status" 17 \
    "$(run_fetch /dev/null --pin-sha256 "$ORVAN_TEST_SSL_PIN_RSA1024" "$secure/bytes/10" pinned.bin)"
check "malformed pin: status" 255 "$(run_fetch /dev/null --pin-sha256 abc "$secure/bytes/10" pinned.bin)"

end_checks "fetch over https"
