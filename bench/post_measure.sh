#!/usr/bin/env bash
# The POST measurements of bench/post.sh; runs inside
# tests/fixtures/with_servers.sh, posting to the Node sink of post_server.js
# (it counts and hashes every body, keeping none).
#
#   post_measure.sh FETCH RUNS
#
# Each command runs RUNS times; the least wall time, the least CPU time
# (user + system) and the least peak resident memory count.
set -euo pipefail

fetch=$1
runs=$2
sink="http://127.0.0.1:$ORVAN_TEST_POST_PORT/sink"
# shellcheck source=best_figures.sh
. "$(dirname "$0")/best_figures.sh"

# Sparse files: both clients read the same pages, and the disk is not timed.
truncate -s 1G 1g.bin
truncate -s 1M 1m.bin

measure() {
    local name=$1 run start end wall cpu rss
    shift
    for run in $(seq 1 "$runs"); do
        start=$(date +%s%N)
        /usr/bin/time -f "%U %S %M" -o time.txt "$@" > reply.txt 2> measure.err
        end=$(date +%s%N)
        # The sink must have received the whole body.
        read -r _ received _ expected < reply.txt
        [ "$received" = "$expected" ] || { echo "$name: received $received of $expected" >&2; exit 1; }
        wall=$(((end - start) / 1000))
        read -r user system rss < time.txt
        cpu=$(awk -v u="$user" -v s="$system" 'BEGIN { printf "%d", (u + s) * 1000000 }')
        keep_best "$name" "$wall" "$cpu" "$rss"
    done
    print_best 34 "$name"
}

echo "best of $runs runs:"
measure "curl -F 1 GiB file" curl -s -F f=@1g.bin "$sink"
measure "fetch -F 1 GiB file" "$fetch" -F f=@1g.bin "$sink"
measure "fetch -F 1 MiB file" "$fetch" -F f=@1m.bin "$sink"
# A body that is the file alone: curl streams it with -T; fetch sends it as
# the one record of a DIME message (64 bytes of framing).
measure "curl -T 1 GiB body" curl -s -X POST -T 1g.bin "$sink"
measure "fetch --dime -F 1 GiB body" "$fetch" --dime -F f=@1g.bin "$sink"

echo
echo "fetch / curl:"
ratio "${best_wall[fetch -F 1 GiB file]}" "${best_wall[curl -F 1 GiB file]}" 1.0 "-F 1 GiB file, wall"
ratio "${best_cpu[fetch -F 1 GiB file]}" "${best_cpu[curl -F 1 GiB file]}" 1.1 "-F 1 GiB file, cpu"
ratio "${best_rss[fetch -F 1 GiB file]}" "${best_rss[curl -F 1 GiB file]}" 0.5 "-F 1 GiB file, peak rss"
ratio "${best_rss[fetch -F 1 GiB file]}" "$((${best_rss[fetch -F 1 MiB file]} + 1024))" 1.0 \
    "fetch peak rss, 1 GiB file / (1 MiB file + 1 MiB)"
ratio "${best_wall[fetch --dime -F 1 GiB body]}" "${best_wall[curl -T 1 GiB body]}" 1.0 "1 GiB body, wall"
ratio "${best_cpu[fetch --dime -F 1 GiB body]}" "${best_cpu[curl -T 1 GiB body]}" 1.1 "1 GiB body, cpu"
ratio "${best_rss[fetch --dime -F 1 GiB body]}" "${best_rss[curl -T 1 GiB body]}" 0.5 "1 GiB body, peak rss"
echo "targets missed: $failed"
