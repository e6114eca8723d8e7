#!/usr/bin/env bash
# Builds every preset (Linux, sanitizers, Windows) and runs every test:
# natively, under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# Windows executables under Wine.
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

echo "Test executables over all presets:"
echo "$passed passed, $failed failed"
exit $status
