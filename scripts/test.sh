#!/usr/bin/env bash
# Builds every preset (Linux, sanitizers, Windows) and runs every test:
# natively, under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# Windows executables under Wine; then a smoke run of every fuzz target
# (FUZZ_SMOKE_SECONDS each, default 5).
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-dependencies.sh || exit 1
export WINEDEBUG=-all

jobs=$(nproc)
passed=0
failed=0
status=0

for preset in linux sanitize windows; do
  echo "=== $preset: configure and build"
  if ! cmake --preset "$preset" > "build-$preset.log" 2>&1 || ! cmake --build --preset "$preset" -j "$jobs" >> "build-$preset.log" 2>&1; then
    cat "build-$preset.log"
    echo "=== $preset: build failed"
    status=1
    continue
  fi
  rm -f "build-$preset.log"
  echo "=== $preset: test"
  log=$(mktemp)
  # The Windows tests bring their own display (a CTest fixture).
  ctest --preset "$preset" -j "$jobs" 2>&1 | tee "$log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  summary=$(grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" | tail -n 1)
  if [ -n "$summary" ]; then
    total=$(sed -E 's/.*out of ([0-9]+).*/\1/' <<< "$summary")
    bad=$(sed -E 's/.* ([0-9]+) tests? failed.*/\1/' <<< "$summary")
    passed=$((passed + total - bad))
    failed=$((failed + bad))
  else
    status=1
  fi
  rm -f "$log"
done

# Each fuzz target counts as one executable: passed when it ran its time
# without a finding.
smoke_seconds=${FUZZ_SMOKE_SECONDS:-5}
echo "=== fuzz: smoke run, $smoke_seconds s per target"
log=$(mktemp)
bash scripts/fuzz.sh "$smoke_seconds" 2>&1 | tee "$log"
[ "${PIPESTATUS[0]}" -eq 0 ] || status=1
clean=$(grep -cE ' executions  0 findings$' "$log")
ran=$(grep -cE ' executions  [0-9]+ findings' "$log")
passed=$((passed + clean))
failed=$((failed + ran - clean))
grep -q 'fuzz: build failed' "$log" && failed=$((failed + 1))
rm -f "$log"

echo "Test executables over all presets and fuzz targets:"
echo "$passed passed, $failed failed"
exit $status
