# What the measuring scripts share (measure.sh, post_measure.sh); sourced by
# them. Each command runs several times and its least wall time, least CPU
# time and least peak resident memory count.
#
#   keep_best NAME WALL CPU RSS  keeps each figure (microseconds, KiB) in
#                                best_wall/best_cpu/best_rss[NAME] when it
#                                beats the runs before
#   print_best WIDTH NAME        one line of NAME's best figures, the name
#                                padded to WIDTH
#   ratio NUMERATOR DENOMINATOR TARGET LABEL
#                                prints the ratio and whether it is at most
#                                TARGET; $failed counts those missed

declare -A best_wall best_cpu best_rss
failed=0

keep_best() {
    local name=$1 wall=$2 cpu=$3 rss=$4
    [ -n "${best_wall[$name]:-}" ] && [ "${best_wall[$name]}" -le "$wall" ] || best_wall[$name]=$wall
    [ -n "${best_cpu[$name]:-}" ] && [ "${best_cpu[$name]}" -le "$cpu" ] || best_cpu[$name]=$cpu
    [ -n "${best_rss[$name]:-}" ] && [ "${best_rss[$name]}" -le "$rss" ] || best_rss[$name]=$rss
}

print_best() {
    local width=$1 name=$2
    printf "%-${width}s wall %8.3f s   cpu %8.3f s   peak rss %8d KiB\n" "$name" \
        "$(awk -v w="${best_wall[$name]}" 'BEGIN { print w / 1e6 }')" \
        "$(awk -v c="${best_cpu[$name]}" 'BEGIN { print c / 1e6 }')" "${best_rss[$name]}"
}

ratio() {
    local verdict
    verdict=$(awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { r = a / b; printf "%6.2f (target <= %s) %s", r, t, r <= t ? "met" : "MISSED" }')
    printf '%-52s %s\n' "$4" "$verdict"
    [[ $verdict == *MISSED* ]] && failed=$((failed + 1))
    return 0
}
