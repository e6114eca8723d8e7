#!/usr/bin/env bash
# Builds the `fuzz` preset and runs every fuzz target (or the ones named) for
# the given number of seconds (default 10), each from a scratch copy of its
# seed corpus, with its dictionary tests/fuzz/<name>.dict when there is one.
# Prints each target's executions and findings; a finding (an input that
# broke an invariant, crashed or hung) is kept in build/fuzz-findings/<name>/.
# Exits 1 if any target found something or could not run.
#   bash scripts/fuzz.sh [SECONDS] [TARGET...]
set -uo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-10}
shift || true

log=build-fuzz.log
if ! cmake --preset fuzz > "$log" 2>&1 || ! cmake --build --preset fuzz -j "$(nproc)" >> "$log" 2>&1; then
  cat "$log"
  echo "=== fuzz: build failed"
  exit 1
fi
rm -f "$log"

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for exe in build/fuzz/tests/fuzz/fuzz_*; do
    [ -x "$exe" ] && targets+=("$(basename "$exe" | sed 's/^fuzz_//')")
  done
fi

status=0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for name in "${targets[@]}"; do
  corpus="$work/$name"
  mkdir -p "$corpus" "$work/artifacts-$name"
  cp -r "tests/fuzz/corpus/$name/." "$corpus/" 2> /dev/null || true
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=20 -artifact_prefix="$work/artifacts-$name/")
  [ -f "tests/fuzz/$name.dict" ] && options+=(-dict="tests/fuzz/$name.dict")
  out="$work/$name.log"
  build/fuzz/tests/fuzz/fuzz_"$name" "${options[@]}" "$corpus" > "$out" 2>&1
  rc=$?
  runs=$(grep -E '^stat::number_of_executed_units' "$out" | awk '{print $2}')
  findings=$(find "$work/artifacts-$name" -type f | wc -l)
  note=""
  [ $rc -ne 0 ] && [ "$findings" -eq 0 ] && note="  (exit status $rc)"
  printf '%-20s %12s executions  %d findings%s\n' "$name" "${runs:-?}" "$findings" "$note"
  if [ $rc -ne 0 ] || [ "$findings" -ne 0 ]; then
    status=1
    tail -n 40 "$out"
    mkdir -p build/fuzz-findings/"$name" && cp -r "$work/artifacts-$name/." build/fuzz-findings/"$name"/ 2> /dev/null
  fi
done
exit $status
