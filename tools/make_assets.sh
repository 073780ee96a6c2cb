#!/bin/bash
# Makes the game's pictures (JPEG) and sounds (Ogg Vorbis) from a Japanese
# font and plain synthesis. Needs ImageMagick, sox with its Vorbis format, bc
# and fonts-ipafont-gothic (tools/install_dependencies.sh assets). The results are committed: building the game does not
# run this.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
pictures="$root/assets/画像/ミルタフ"
sounds="$root/assets/音源/ミルタフ"
mkdir -p "$pictures" "$sounds"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

font=$(fc-match -f '%{file}' 'IPAPGothic:lang=ja')
digits_font=$(fc-match -f '%{file}' 'DejaVu Sans:bold')
[ -f "$font" ] || { echo "make_assets: no Japanese Gothic font (install fonts-ipafont-gothic)" >&2; exit 1; }

# A glossy rounded panel on white, with a label: width height radius top-colour
# bottom-colour edge-colour label point-size output.
panel() {
    local w=$1 h=$2 r=$3 top=$4 bottom=$5 edge=$6 label=$7 size=$8 out=$9
    # The panel fills its picture: the hover tint multiplies every pixel, and
    # white margins would turn pink.
    convert -size "${w}x${h}" xc:white \
        \( -size "${w}x${h}" gradient:"$top"-"$bottom" \
           \( -size "${w}x${h}" xc:black -fill white \
              -draw "roundrectangle 0,0 $((w - 1)),$((h - 1)) $r,$r" \) \
           -alpha off -compose CopyOpacity -composite \) \
        -compose over -composite \
        -fill none -stroke "$edge" -strokewidth 3 \
        -draw "roundrectangle 1,1 $((w - 2)),$((h - 2)) $r,$r" \
        -fill 'rgba(255,255,255,0.28)' -stroke none \
        -draw "roundrectangle 6,5 $((w - 7)),$((h / 2 - 2)) $((r - 2)),$((r - 2))" \
        -font "$font" -pointsize "$size" -gravity center \
        -fill "$edge" -stroke "$edge" -strokewidth 5 -annotate +0+2 "$label" \
        -fill white -stroke white -strokewidth 1 -annotate +0+2 "$label" \
        -quality 95 "$out"
}

panel 300 100 8 '#6cc6ff' '#1c6fd1' '#0f3f7a' 'ノーマルモード' 40 "$pictures/ノーマルモード.jpg"
panel 300 100 8 '#ffb35c' '#e0561b' '#7a2a08' 'ハードモード' 40 "$pictures/ハードモード.jpg"
panel 300 100 8 '#c79bff' '#6a3fc4' '#351a70' 'ランキング' 40 "$pictures/ランキング.jpg"
panel 300 100 8 '#c3c9d1' '#6b7480' '#2f353d' '終了' 44 "$pictures/終了.jpg"
# Only 190 x 70 of the kusomuzu button's box lies inside the window.
panel 180 64 7 '#ff7a8a' '#c4112b' '#5e0714' 'くそむず' 30 "$pictures/くそむず.jpg"
panel 150 50 6 '#7fe08a' '#23984a' '#0f4a22' 'リトライ' 24 "$pictures/リトライ.jpg"
panel 150 50 6 '#6cc6ff' '#1c6fd1' '#0f3f7a' 'タイトルへ' 22 "$pictures/タイトルへ.jpg"

# Number tiles: a saturated colour of their own each, the number large.
tile_colours=('#e8303a' '#f28c18' '#2aa84a' '#2a6fe0' '#9b3fd6')
tile() {
    local size=$1 n=$2 out=$3 colour=${tile_colours[$(($2 - 1))]}
    local r=$((size / 6)) points=$((size * 13 / 16)) stroke=$((size / 16 + 1))
    convert -size "${size}x${size}" xc:white \
        -fill "$colour" -stroke none -draw "roundrectangle 0,0 $((size - 1)),$((size - 1)) $r,$r" \
        -fill 'rgba(255,255,255,0.22)' -draw "roundrectangle 2,2 $((size - 3)),$((size / 2)) $r,$r" \
        -font "$digits_font" -pointsize "$points" -gravity center \
        -fill 'rgba(0,0,0,0.55)' -stroke 'rgba(0,0,0,0.55)' -strokewidth "$stroke" -annotate +1+2 "$n" \
        -fill white -stroke none -annotate +0+1 "$n" \
        -quality 97 "$out"
}
for n in 1 2 3 4 5; do
    tile 64 "$n" "$pictures/b$n.jpg"
    tile 32 "$n" "$pictures/s$n.jpg"
done

# Rank badges: a medal and its place. 130 x 76 leaves room for the texts
# beside them on the results screen and below them on the ranking screen.
rank() {
    local n=$1 light=$2 dark=$3 label=$4 out=$5
    convert -size 130x76 xc:white \
        -fill '#d8323c' -stroke none -draw "polygon 22,44 34,44 28,74 22,66 16,74" \
        -fill '#2a62c9' -draw "polygon 34,44 46,44 40,74 34,66 28,74" \
        \( -size 60x60 radial-gradient:"$light"-"$dark" \
           \( -size 60x60 xc:black -fill white -draw "circle 29.5,29.5 29.5,1" \) \
           -alpha off -compose CopyOpacity -composite \) \
        -geometry +3+2 -compose over -composite \
        -fill none -stroke "$dark" -strokewidth 2 -draw "circle 33,32 33,5" \
        -font "$digits_font" -pointsize 34 -fill white -stroke "$dark" -strokewidth 1 \
        -gravity northwest -annotate +23+12 "$n" \
        -font "$font" -pointsize 34 -fill "$dark" -stroke "$dark" -strokewidth 1 \
        -annotate +70+18 "$label" \
        -quality 95 "$out"
}
rank 1 '#fff2a8' '#c99700' '位' "$pictures/one.jpg"
rank 2 '#ffffff' '#8a939e' '位' "$pictures/two.jpg"
rank 3 '#ffd3a8' '#a0582a' '位' "$pictures/three.jpg"

# Sounds: 44.1 kHz stereo, short fades at both ends so nothing clicks.
ogg() { sox "$1" -C 5 -r 44100 -c 2 "$2"; }

# Levelled for the mix, not each alone: the most the game can play at once is
# three select sounds (three fast hits), a miss, a count and the break sound,
# and the sum of their peaks must stay under full scale with a decibel to
# spare, or the mix clips. Each sound peaks near -17 dBFS (their balance as
# designed at -3 to -5 dBFS, all lowered by 13.4 dB).
headroom=-13.4
level() { echo "$1 + $headroom" | bc; }

# A bright two-note pip.
sox -n -r 44100 -c 1 "$work/a.wav" synth 0.05 sine 1568 fade q 0.002 0.05 0.02
sox -n -r 44100 -c 1 "$work/b.wav" synth 0.09 sine 2349 fade q 0.002 0.09 0.07
sox "$work/a.wav" "$work/b.wav" "$work/select.wav" gain -n "$(level -4)"
ogg "$work/select.wav" "$sounds/選択音.ogg"

# A low, rough buzz falling slightly.
sox -n -r 44100 -c 1 "$work/miss.wav" synth 0.28 sawtooth 140-110 synth 0.28 sine amod 30 40 \
    lowpass 1200 fade q 0.004 0.28 0.08 gain -n "$(level -5)"
ogg "$work/miss.wav" "$sounds/失敗音.ogg"

# A clean beep with a soft edge.
sox -n -r 44100 -c 1 "$work/count.wav" synth 0.16 sine 988 sine 1976 remix 1v0.8,2v0.2 \
    fade q 0.004 0.16 0.05 gain -n "$(level -4)"
ogg "$work/count.wav" "$sounds/カウント.ogg"

# A small gong: inharmonic partials, each dying away at its own pace.
partials=(196:0.85 296:0.6 412:0.45 553:0.32 741:0.22)
parts=()
for p in "${partials[@]}"; do
    f=${p%%:*}
    decay=${p##*:}
    sox -n -r 44100 -c 1 "$work/g$f.wav" synth 0.9 sine "$f" fade q 0.003 0.9 0.88 \
        vol "$decay"
    parts+=("$work/g$f.wav")
done
sox -m "${parts[@]}" "$work/gong.wav" fade t 0.003 0.9 0.6 gain -n "$(level -3)"
ogg "$work/gong.wav" "$sounds/区切り.ogg"

echo "made $(ls "$pictures" | wc -l) pictures and $(ls "$sounds" | wc -l) sounds"
