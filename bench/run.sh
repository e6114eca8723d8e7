#!/usr/bin/env bash
# Measures the fetch tool against curl on the same nginx on loopback.
#
#   bash bench/run.sh [RUNS]      (default 3; each figure is the best of RUNS)
#
# Builds fetch with the linux preset as a Release build into its own folder
# ($BENCH_BUILD_DIR, default build/bench), then runs bench/measure.sh under
# tests/fixtures/with_servers.sh. Needs about 3 GiB free under $TMPDIR (/tmp).
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
build=${BENCH_BUILD_DIR:-build/bench}

bash scripts/install-dependencies.sh
cmake --preset linux -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVAN_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target fetch -j "$(nproc)" > /dev/null

bash tests/fixtures/with_servers.sh bash "$PWD/bench/measure.sh" "$PWD/$build/tools/fetch/fetch" "$runs"
