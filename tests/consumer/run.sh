#!/usr/bin/env bash
# Builds tests/consumer/project, a program of someone else's, against the
# library both ways (installed package; add_subdirectory) and runs it and
# README's example against local servers.
#
#   run.sh WORK-DIR [TOOLCHAIN-FILE [EMULATOR]]
#
# With a toolchain file the programs are cross-built (Windows i686) and run
# through EMULATOR (Wine): they must run without the compiler's DLLs.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$1
toolchain=${2:-}
emulator=${3:-}
rm -rf "$work"
mkdir -p "$work"
cross=()
[ -n "$toolchain" ] && cross=(-DCMAKE_TOOLCHAIN_FILE="$toolchain")
common=(-G "Unix Makefiles" -DCMAKE_BUILD_TYPE=Release "${cross[@]}")

echo "== the library, installed"
cmake -S "$root" -B "$work/library" "${common[@]}" -DCMAKE_INSTALL_PREFIX="$work/prefix" \
    -DORVAN_BUILD_TESTS=OFF -DORVAN_BUILD_UPDATER=OFF -DORVAN_BUILD_TOOLS=OFF -DORVAN_BUILD_BENCH=OFF > "$work/library.log"
cmake --build "$work/library" -j2 >> "$work/library.log"
cmake --install "$work/library" >> "$work/library.log"

for mode in package subdirectory; do
    echo "== consumer through $mode"
    where=(-DCMAKE_PREFIX_PATH="$work/prefix")
    [ $mode = subdirectory ] && where=(-DORVAN_SOURCE_DIR="$root")
    cmake -S "$here/project" -B "$work/$mode" "${common[@]}" -DORVAN_CONSUME=$mode "${where[@]}" \
        -DORVAN_EXAMPLE_SOURCE="$root/tools/example/example.cpp" > "$work/$mode.log"
    cmake --build "$work/$mode" -j2 >> "$work/$mode.log"
done

program() { ls "$work/$1/$2" "$work/$1/$2.exe" 2> /dev/null | head -n 1 || true; }
run() { (cd "$work" && bash "$root/tests/fixtures/with_servers.sh" "$@"); }
status=0
for mode in package subdirectory; do
    exe=$(program $mode consumer)
    echo "== run: consumer through $mode"
    run sh -c "$emulator \"\$0\" http://127.0.0.1:\$ORVAN_TEST_HTTP_PORT" "$exe" || status=1
done
exe=$(program package example)
echo "== run: the example"
run sh -c "$emulator \"\$0\" http://127.0.0.1:\$ORVAN_TEST_HTTP_PORT/files/1m http://127.0.0.1:\$ORVAN_TEST_HTTP_PORT/files/16m http://127.0.0.1:\$ORVAN_TEST_HTTP_PORT/status/404 2> /dev/null" "$exe" \
    | tee "$work/example.out"
grep -q '/status/404: Not found (404 or 410), HTTP 404, ' "$work/example.out" || status=1
exit $status
