#!/bin/bash
# Makes the desktop icon at the usual sizes (assets/icons/mirutafu-N.png): the
# five tiles in their own colours, laid out like the five on a die, on a
# rounded white card. Needs ImageMagick and DejaVu Sans Bold. The results are
# committed: building the game does not run this.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
out="$root/assets/icons"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
digits_font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')

# The tile colours, 1 to 5, and their places on a 512 x 512 card.
colours=('#e8303a' '#f28c18' '#2aa84a' '#2a6fe0' '#9b3fd6')
places=('70 70' '290 70' '180 180' '70 290' '290 290')
tile=152

# Drawn at 512 and scaled down; below 48 pixels the digits would be specks,
# so the small sizes show the coloured tiles alone.
card() {
    local digits=$1 file=$2
    local args=(-size 512x512 xc:none
        -fill 'rgba(0,0,0,0.22)' -draw "roundrectangle 22,30 501,505 92,92"
        -fill white -stroke '#d8d8e4' -strokewidth 6 -draw "roundrectangle 14,14 497,497 92,92"
        -stroke none)
    for i in 0 1 2 3 4; do
        read -r x y <<<"${places[$i]}"
        args+=(-fill "${colours[$i]}" -draw "roundrectangle $x,$y $((x + tile)),$((y + tile)) 26,26")
        args+=(-fill 'rgba(255,255,255,0.25)'
            -draw "roundrectangle $((x + 10)),$((y + 8)) $((x + tile - 10)),$((y + tile / 2 - 6)) 18,18")
        if [ "$digits" = yes ]; then
            args+=(-font "$digits_font" -pointsize 112 -fill white -gravity northwest
                -annotate "+$((x + 44))+$((y + 14))" "$((i + 1))")
        fi
    done
    convert "${args[@]}" "$file"
}

card yes "$work/large.png"
card no "$work/small.png"
for size in 16 24 32 48 64 128 256 512; do
    source="$work/large.png"
    [ "$size" -lt 48 ] && source="$work/small.png"
    convert "$source" -filter Lanczos -resize "${size}x${size}" -strip "PNG32:$out/mirutafu-$size.png"
done
echo "made $(ls "$out" | wc -l) icons in $out"
