# Sourced by the HTTP benchmarks from the project's root: installs what they
# need and builds fetch as a Release build into $build ($BENCH_BUILD_DIR,
# default build/bench). The tool is then $fetch.
build=${BENCH_BUILD_DIR:-build/bench}
bash scripts/install-dependencies.sh
cmake --preset linux -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVAN_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target fetch -j "$(nproc)" > /dev/null
fetch="$PWD/$build/tools/fetch/fetch"
