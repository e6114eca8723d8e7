#!/usr/bin/env bash
# Measures the fetch tool against curl, libcurl and Node on the same servers
# on loopback.
#
#   bash bench/run.sh [RUNS]      (default 3; each figure is the best of RUNS)
#
# Builds fetch with the linux preset as a Release build into its own folder
# ($BENCH_BUILD_DIR, default build/bench) and the benchmark's own helpers
# (bench/run_for.cpp; bench/curl_to_memory.cpp, the only thing that links
# libcurl), then runs bench/measure.sh under tests/fixtures/with_servers.sh.
# Needs about 3 GiB free under $TMPDIR (/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
source bench/build_fetch.sh
tools="$PWD/$build/bench-tools"
mkdir -p "$tools"
g++ -O2 -o "$tools/run_for" bench/run_for.cpp
g++ -O2 -o "$tools/curl_to_memory" bench/curl_to_memory.cpp -lcurl

bash tests/fixtures/with_servers.sh bash "$PWD/bench/measure.sh" "$fetch" "$runs" "$tools"
