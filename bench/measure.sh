#!/usr/bin/env bash
# The measurements of bench/run.sh; runs inside tests/fixtures/with_servers.sh.
#
#   measure.sh FETCH RUNS TOOLS
#
# TOOLS holds the helpers that run.sh builds: run_for (times a command, or
# stops it after a while) and curl_to_memory (the to-memory peer).
# Each command runs RUNS times; the least wall time, the least CPU time
# (user + system) and the least peak resident memory count. Prints the
# figures and the ratios fetch / peer against the targets.
set -euo pipefail

fetch=$1
runs=$2
tools=$3
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=best_figures.sh
. "$here/best_figures.sh"
base="http://127.0.0.1:$ORVAN_TEST_HTTP_PORT"
docroot=$ORVAN_TEST_DOCROOT
fixtures=$(cd "$(dirname "$0")/../tests/fixtures" && pwd)
small_count=1000
small_size=4096
many_count=10000
idle_seconds=10
idle_sizes="1 100 1000"

# 1,000 clients waiting at once, each with its socket at both ends here.
ulimit -n 8192 2> /dev/null || true

echo "preparing: 1 GiB file, $small_count and $many_count files of $small_size bytes"
mkdir -p "$docroot/bench/small"
node "$fixtures/pattern.js" "$docroot/bench/1g" $((1024 * 1024 * 1024)) "$docroot/bench/1m" $((1024 * 1024))
node "$fixtures/pattern.js" "$docroot/bench/small/template" "$small_size"
: > fetch-list.txt
: > curl-list.txt
for i in $(seq -w 1 $small_count); do
    cp "$docroot/bench/small/template" "$docroot/bench/small/$i"
    echo "$base/bench/small/$i" >> fetch-list.txt
    printf 'url = "%s"\noutput = "/dev/null"\n' "$base/bench/small/$i" >> curl-list.txt
done
: > fetch-list-many.txt
: > curl-list-many.txt
for i in $(seq -w 1 $many_count); do
    ln -f "$docroot/bench/small/template" "$docroot/bench/small/m$i"
    echo "$base/bench/small/m$i" >> fetch-list-many.txt
    printf 'url = "%s"\noutput = "/dev/null"\n' "$base/bench/small/m$i" >> curl-list-many.txt
done

# A server that never answers, for the clients that wait idle.
node "$here/silent_server.js" > silent.port &
silent_pid=$!
trap 'kill $silent_pid 2> /dev/null || true' EXIT
for _ in $(seq 1 100); do
    [ -s silent.port ] && break
    sleep 0.05
done
silent="http://127.0.0.1:$(head -n 1 silent.port)/idle"
for n in $idle_sizes; do
    : > "idle-$n.txt"
    for _ in $(seq 1 "$n"); do echo "$silent" >> "idle-$n.txt"; done
done

# measure_for SECONDS NAME COMMAND...: one run, kept by keep_best; with
# SECONDS above 0 the command is stopped after that long.
names=()
measure_for() {
    local seconds=$1 name=$2 wall cpu rss
    shift 2
    rm -f out.bin
    sync
    "$tools/run_for" time.txt "$seconds" "$@" > /dev/null 2> measure.err || true
    read -r wall cpu rss < time.txt
    [ -n "${best_wall[$name]:-}" ] || names+=("$name")
    keep_best "$name" "$wall" "$cpu" "$rss"
}

measure() {
    measure_for 0 "$@"
}

# The downloads must be right before their times mean anything.
"$fetch" "$base/bench/1g" out.bin
cmp out.bin "$docroot/bench/1g"
"$fetch" --parallel $small_count fetch-list.txt

# Each round runs every command once, so that a peer and fetch meet the
# same load on a shared machine; the best of the rounds counts.
for round in $(seq 1 "$runs"); do
    echo "round $round of $runs"
    measure "curl 1 MiB to file" curl -s -o out.bin "$base/bench/1m"
    measure "fetch 1 MiB to file" "$fetch" "$base/bench/1m" out.bin
    measure "curl 1 GiB to file" curl -s -o out.bin "$base/bench/1g"
    measure "fetch 1 GiB to file" "$fetch" "$base/bench/1g" out.bin
    measure "curl 1 GiB to /dev/null" curl -s -o /dev/null "$base/bench/1g"
    measure "fetch 1 GiB to memory" "$fetch" "$base/bench/1g"
    measure "libcurl 1 GiB to memory" "$tools/curl_to_memory" "$base/bench/1g"
    measure "curl $small_count small" curl -s --parallel --parallel-max $small_count -K curl-list.txt
    measure "fetch $small_count small" "$fetch" --parallel $small_count fetch-list.txt
    measure "fetch $small_count small, 300" "$fetch" --parallel 300 fetch-list.txt
    measure "curl $many_count small, 300" curl -s --parallel --parallel-max 300 -K curl-list-many.txt
    measure "fetch $many_count small, 300" "$fetch" --parallel 300 fetch-list-many.txt
    measure_for $idle_seconds "curl idle 1" curl -s -o /dev/null "$silent"
    measure_for $idle_seconds "fetch idle 1" "$fetch" "$silent"
    for n in 100 1000; do
        measure_for $idle_seconds "node idle $n" node "$here/node_idle_client.js" "$n" "$silent"
        measure_for $idle_seconds "fetch idle $n" "$fetch" --parallel "$n" "idle-$n.txt"
    done
done
rm -f out.bin

echo "best of $runs rounds:"
for name in "${names[@]}"; do
    print_best 30 "$name"
done

echo
echo "fetch / curl:"
ratio "${best_wall[fetch 1 GiB to file]}" "${best_wall[curl 1 GiB to file]}" 1.0 "1 GiB to file, wall"
ratio "${best_cpu[fetch 1 GiB to file]}" "${best_cpu[curl 1 GiB to file]}" 1.1 "1 GiB to file, cpu"
ratio "${best_rss[fetch 1 GiB to file]}" "${best_rss[curl 1 GiB to file]}" 0.5 "1 GiB to file, peak rss"
ratio "${best_rss[fetch 1 GiB to file]}" "${best_rss[fetch 1 MiB to file]}" 1.1 "fetch peak rss, 1 GiB file / 1 MiB file"
ratio "${best_wall[fetch 1 GiB to memory]}" "${best_wall[curl 1 GiB to /dev/null]}" 1.5 "1 GiB to memory / curl to /dev/null, wall"
ratio "${best_wall[fetch 1 GiB to memory]}" "${best_wall[libcurl 1 GiB to memory]}" 1.0 "1 GiB to memory / libcurl to memory, wall"
ratio "${best_wall[fetch $small_count small]}" "${best_wall[curl $small_count small]}" 1.5 "$small_count small files at once, wall"
ratio "${best_cpu[fetch $many_count small, 300]}" "${best_cpu[curl $many_count small, 300]}" 0.2 "$many_count small files, 300 at once, cpu"
echo
echo "cpu while waiting ${idle_seconds} s on a silent server, fetch / peer:"
ratio "${best_cpu[fetch idle 1]}" "${best_cpu[curl idle 1]}" 1.5 "1 request / curl"
ratio "${best_cpu[fetch idle 100]}" "${best_cpu[node idle 100]}" 1.5 "100 requests / Node http.get"
ratio "${best_cpu[fetch idle 1000]}" "${best_cpu[node idle 1000]}" 1.5 "1000 requests / Node http.get"
echo
echo "curl runs at most 300 transfers at once whatever --parallel-max asks;"
echo "'fetch ... 300' is the like-for-like figure."
echo "targets missed: $failed"
