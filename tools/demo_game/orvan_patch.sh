#!/bin/sh
# Stand-in for a patch: raises the version number in mix/version by one
# (V105C becomes V106C). Started by the updater in the game's folder. It marks
# its start in "orvan_patch_running.txt" and takes a moment, so the updater's
# patching view can be seen; what it changed goes to "orvan_patched.txt".
# Anything after the exit below is padding that makes the download take a
# while; the shell never reads it.
: > orvan_patch_running.txt
sleep 1.5
version=$(head -c 5 mix/version)
case $version in
    V[0-9][0-9][0-9][A-J]) ;;
    *) echo "OrvanPatch: mix/version holds no version" >&2; exit 3 ;;
esac
number=$(echo "$version" | cut -c2-4 | sed 's/^0*//')
[ "$number" -lt 999 ] || exit 4
letter=$(echo "$version" | cut -c5)
next=$(printf 'V%03d%s' $((number + 1)) "$letter")
printf '%s' "$next" > mix/version || exit 5
echo "$version -> $next" >> orvan_patched.txt
echo "OrvanPatch: $version -> $next"
exit 0
