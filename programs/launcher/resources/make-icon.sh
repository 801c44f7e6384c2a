#!/usr/bin/env bash
# Makes package.ico, the launcher's default icon, from package.svg: a box
# and an arrow going into it, drawn at 16, 32, 48 and 256 pixels. The two
# small sizes are stored as bitmaps, which every Windows release draws; 48
# and 256 as PNG images, which keeps the launcher image small.
# Needs ImageMagick (convert) and icoutils (icotool). Run it after changing
# package.svg and commit both files.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
for size in 16 32 48 256; do
    convert -background none -density 96 "$here/package.svg" -resize "${size}x${size}" -strip \
        -define png:compression-level=9 -define png:exclude-chunks=date,time "png32:$work/$size.png"
done
icotool -c -o "$here/package.ico" "$work/16.png" "$work/32.png" --raw="$work/48.png" --raw="$work/256.png"
icotool -l "$here/package.ico"
