#!/usr/bin/env bash
# Measures our MD5, SHA-1, SHA-256 and RC4 (8 KiB blocks) and public RSA
# operations (1024, 2048, 4096 bits, exponent 65537) against `openssl speed`
# in the same run, and prints each ratio against its target.
#
#   bash bench/crypto.sh [SECONDS] [--wine]
#
# SECONDS per figure (default 3). With --wine the Windows build's figures
# (run under Wine) are set against the same native OpenSSL figures too.
# Builds crypto_bench as a Release build into $BENCH_BUILD_DIR (default
# build/bench-crypto; build/bench-crypto-windows for Wine).
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=3
wine=0
for arg in "$@"; do
  case $arg in
    --wine) wine=1 ;;
    *) seconds=$arg ;;
  esac
done
build=${BENCH_BUILD_DIR:-build/bench-crypto}

bash scripts/install-dependencies.sh
cmake --preset linux -B "$build" -DCMAKE_BUILD_TYPE=Release -DORVAN_BUILD_TESTS=OFF > /dev/null
cmake --build "$build" --target crypto_bench -j "$(nproc)" > /dev/null

# Both sides count processor time (openssl speed does unless -elapsed), so a
# busy machine lowers neither figure.
declare -A reference
for algorithm in md5 sha1 sha256; do
  reference[$algorithm]=$(openssl speed -seconds "$seconds" -bytes 8192 -evp "$algorithm" 2> /dev/null |
    awk 'END { sub("k", "", $NF); printf "%.0f", $NF * 1000 }')
done
reference[rc4]=$(openssl speed -seconds "$seconds" -bytes 8192 -provider legacy -provider default -evp rc4 2> /dev/null |
  awk 'END { sub("k", "", $NF); printf "%.0f", $NF * 1000 }')
while read -r bits verify; do
  reference[rsa$bits]=$verify
done < <(openssl speed -seconds "$seconds" rsa1024 rsa2048 rsa4096 2> /dev/null | awk '/^rsa/ { print $2, $NF }')

declare -A target=([md5]=0.8 [rc4]=0.8 [sha1]=0.5 [sha256]=0.5 [rsa1024]=0.33 [rsa2048]=0.33 [rsa4096]=0.33)
order=(md5 sha1 sha256 rc4 rsa1024 rsa2048 rsa4096)

report() {
  local label=$1 figures=$2
  echo "== $label (against native openssl speed)"
  printf '%-8s %16s %16s %7s %7s\n' figure ours openssl ratio target
  for name in "${order[@]}"; do
    local ours
    ours=$(awk -v n="$name" '$1 == n { print $2 }' <<< "$figures")
    local unit=" MB/s" scale=1000000
    if [[ $name == rsa* ]]; then unit=" op/s" scale=1; fi
    awk -v n="$name" -v o="$ours" -v r="${reference[$name]}" -v t="${target[$name]}" -v u="$unit" -v s="$scale" \
      'BEGIN { ratio = o / r; printf "%-8s %11.1f%s %11.1f%s %7.2f %7.2f %s\n", n, o / s, u, r / s, u, ratio, t, (ratio >= t ? "met" : "MISSED") }'
  done
}

report "Linux build" "$("$build/bench/crypto_bench" "$seconds")"

if [ "$wine" = 1 ]; then
  windows=${BENCH_BUILD_DIR:-build/bench-crypto}-windows
  cmake --preset windows -B "$windows" -DCMAKE_BUILD_TYPE=Release -DORVAN_BUILD_TESTS=OFF > /dev/null
  cmake --build "$windows" --target crypto_bench -j "$(nproc)" > /dev/null
  export WINEDEBUG=-all
  report "Windows build under Wine (32-bit)" "$(wine "$windows/bench/crypto_bench.exe" "$seconds" | tr -d '\r')"
fi
