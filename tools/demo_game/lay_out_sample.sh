#!/usr/bin/env bash
# Lays out a sample installation for the demo and the end-to-end runs:
#
#   lay_out_sample.sh linux|windows GAME_DIR PATCHES_DIR MANIFEST
#                     [--stubs DIR] [--padding BYTES] [--lockout 0|1]
#
# GAME_DIR (made afresh): mix/version "V105C" and the stand-in game ("Orvan"
# on Linux, "Orvan.exe" from the Windows build's --stubs folder). PATCHES_DIR:
# the stand-in patch "OrvanPatch.exe", grown by --padding bytes so that its
# download can be watched. MANIFEST: the service kit's answers, a patch to
# V106 for V105 (mandatory with --lockout 1) and none for V106.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

[ $# -ge 4 ] || { sed -n '2,12p' "$0" >&2; exit 2; }
platform=$1 game_dir=$2 patches_dir=$3 manifest=$4
shift 4
stubs="" padding=0 lockout=0
while [ $# -ge 2 ]; do
    case $1 in
        --stubs) stubs=$2 ;;
        --padding) padding=$2 ;;
        --lockout) lockout=$2 ;;
        *) echo "lay_out_sample: unknown option $1" >&2; exit 2 ;;
    esac
    shift 2
done
[ $# -eq 0 ] || { echo "lay_out_sample: option $1 wants a value" >&2; exit 2; }

rm -rf "$game_dir"
mkdir -p "$game_dir/mix" "$patches_dir"
printf 'V105C' > "$game_dir/mix/version"
case $platform in
    linux)
        install -m 755 "$here/orvan_game.sh" "$game_dir/Orvan"
        cp "$here/orvan_patch.sh" "$patches_dir/OrvanPatch.exe"
        # Comment lines after the script's exit: never read, only downloaded.
        head -c "$padding" /dev/zero | tr '\0' '#' | fold -w 79 >> "$patches_dir/OrvanPatch.exe"
        ;;
    windows)
        for stub in Orvan.exe OrvanPatch.exe; do
            [ -f "$stubs/$stub" ] || { echo "lay_out_sample: no $stub in '$stubs' (build the Windows tree first)" >&2; exit 1; }
        done
        cp "$stubs/Orvan.exe" "$game_dir/Orvan.exe"
        cp "$stubs/OrvanPatch.exe" "$patches_dir/OrvanPatch.exe"
        # Bytes after the last section of a program are never loaded.
        head -c "$padding" /dev/zero >> "$patches_dir/OrvanPatch.exe"
        ;;
    *)
        echo "lay_out_sample: platform is linux or windows" >&2
        exit 2
        ;;
esac

cat > "$manifest" << MANIFEST
# The sample installation holds V105 (distribution C); its patch leads to V106.
V105 newver=1 lockout=$lockout fpfileid=7 newvername=1.06 dlurl=http://127.0.0.1:@HTTP_PORT@/patches/OrvanPatch.exe
V106 newver=0
MANIFEST
