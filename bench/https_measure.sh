#!/usr/bin/env bash
# The measurements of bench/https.sh; runs inside
# tests/fixtures/with_ssl_server.sh.
#
#   https_measure.sh FETCH RUNS [WINDOWS_FETCH]
#
# A 256 MiB GET over SSL 3.0 (RC4-128, MD5; a 2048-bit key) by fetch and by
# the JDK's own client, each RUNS times (least wall, least CPU), a 1-byte GET
# for the time from start to the first body byte, and the floor: the CPU
# time of RC4 plus MD5 over 256 MiB from `openssl speed` in the same run.
set -euo pipefail

fetch=$1
runs=$2
windows_fetch=${3:-}
here=$(cd "$(dirname "$0")" && pwd)
port=$ORVAN_TEST_SSL_PORT_RSA2048
size=$((256 * 1024 * 1024))
url="https://127.0.0.1:$port/bytes/$size"

calc() { awk "BEGIN { print $1 }"; }

# Least wall and least CPU (user + system) over the runs: "wall cpu".
measure() {
    local best_wall="" best_cpu="" i wall cpu
    for i in $(seq "$runs"); do
        /usr/bin/time -f "%e %U %S" -o time.txt "$@" > /dev/null 2> run.err || { cat run.err >&2; return 1; }
        read -r wall user system < time.txt
        cpu=$(calc "$user + $system")
        if [ -z "$best_wall" ] || [ "$(calc "$wall < $best_wall")" = 1 ]; then best_wall=$wall; fi
        if [ -z "$best_cpu" ] || [ "$(calc "$cpu < $best_cpu")" = 1 ]; then best_cpu=$cpu; fi
    done
    echo "$best_wall $best_cpu"
}

# CPU seconds for 256 MiB from openssl's throughput on 16 KiB blocks.
floor_seconds() { # algorithm options...
    local algorithm=$1 rate
    shift
    rate=$(openssl speed -seconds 2 -bytes 16384 "$@" -evp "$algorithm" 2> /dev/null | awk -v a="$algorithm" '
        tolower($1) == a { v = $NF; sub(/k$/, "", v); print v * 1000 }')
    calc "$size / $rate"
}

ratio() { awk "BEGIN { printf \"%.2f\", $1 / $2 }"; }
verdict() { [ "$(calc "$1 <= $2")" = 1 ] && echo met || echo MISSED; }

javac -d classes "$here/SslGetClient.java"
# The server is a JVM too: its first runs are slower until its compiler has
# caught up, so it is warmed up before anything is timed.
"$fetch" "$url" /dev/null
java -cp classes SslGetClient "$port" "/bytes/$size"
read -r fetch_wall fetch_cpu <<< "$(measure "$fetch" "$url" /dev/null)"
read -r java_wall java_cpu <<< "$(measure java -cp classes SslGetClient "$port" "/bytes/$size")"
read -r fetch_first _ <<< "$(measure "$fetch" "https://127.0.0.1:$port/bytes/1")"
read -r java_first _ <<< "$(measure java -cp classes SslGetClient "$port" /bytes/1)"
rc4=$(floor_seconds rc4 -provider legacy -provider default)
md5=$(floor_seconds md5)
floor=$(calc "$rc4 + $md5")

echo "256 MiB over SSL 3.0 (RC4-128 + MD5, 2048-bit key), best of $runs"
printf '  %-28s wall %7.2f s   CPU %7.2f s\n' "fetch" "$fetch_wall" "$fetch_cpu" "JDK client" "$java_wall" "$java_cpu"
printf '  %-28s CPU %7.2f s (RC4 %s s + MD5 %s s)\n' "floor (openssl speed)" "$floor" "$rc4" "$md5"
printf '  %-28s wall %7.3f s (fetch)   %7.3f s (JDK client)\n' "1-byte GET, start to body" "$fetch_first" "$java_first"
echo "targets:"
r=$(ratio "$fetch_cpu" "$floor"); echo "  fetch CPU / floor          $r (<= 1.3: $(verdict "$r" 1.3))"
r=$(ratio "$fetch_wall" "$java_wall"); echo "  fetch wall / JDK wall      $r (<= 1.0: $(verdict "$r" 1.0))"
r=$(ratio "$fetch_first" "$java_first"); echo "  first byte, fetch / JDK    $r (<= 1.0: $(verdict "$r" 1.0))"

if [ -n "$windows_fetch" ]; then
    read -r wine_wall wine_cpu <<< "$(measure wine "$windows_fetch" "$url" wine.bin)"
    rm -f wine.bin
    printf '  %-28s wall %7.2f s   CPU %7.2f s\n' "fetch.exe under Wine" "$wine_wall" "$wine_cpu"
fi
