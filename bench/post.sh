#!/usr/bin/env bash
# Measures fetch posting 1 GiB against curl, to the same Node sink on loopback.
#
#   bash bench/post.sh [RUNS]      (default 3; each figure is the best of RUNS)
#
# Builds fetch as bench/run.sh does ($BENCH_BUILD_DIR, default build/bench),
# then runs bench/post_measure.sh under tests/fixtures/with_servers.sh.
# Needs little disk: the 1 GiB file is sparse.
set -euo pipefail
cd "$(dirname "$0")/.."

runs=${1:-3}
source bench/build_fetch.sh

bash tests/fixtures/with_servers.sh bash "$PWD/bench/post_measure.sh" "$fetch" "$runs"
