#!/usr/bin/env bash
# Measures fetch over https:// against the JDK's own SSL client, with the
# floor that RC4 plus MD5 set (see bench/README.md).
#
#   bash bench/https.sh [RUNS]    (default 3; each figure is the best of RUNS)
#
# Builds fetch as bench/run.sh does ($BENCH_BUILD_DIR, default build/bench),
# then runs bench/https_measure.sh under tests/fixtures/with_ssl_server.sh.
# With BENCH_WINDOWS_FETCH naming a fetch.exe, its run under Wine is timed too.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
source bench/build_fetch.sh

bash tests/fixtures/with_ssl_server.sh bash "$PWD/bench/https_measure.sh" "$fetch" "$runs" \
    ${BENCH_WINDOWS_FETCH:+"$(realpath "$BENCH_WINDOWS_FETCH")"}
