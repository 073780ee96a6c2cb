#!/bin/bash
# Builds ミルタフ for the browser (WebAssembly) on Debian: the libraries
# cross-built from Debian's sources with Emscripten (tools/cross_libraries.sh,
# cached), the font cut to the characters the game draws (fonttools), then the
# game, and leaves the site in build-web/site/ (index.html first).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_dependencies.sh" web
export NODE_PATH=/usr/share/nodejs
# Debian's emscripten under Debian's python: another python3 earlier on PATH (a
# pyenv shim, say) costs a start-up at every compiler call.
export EMSDK_PYTHON=/usr/bin/python3

prefix=$("$root/tools/cross_libraries.sh" web)
out="$root/build-web"
# The site made afresh: nothing of an earlier build's (a compressed copy of a
# file since changed) is served or kept offline.
rm -rf "$out/site"
mkdir -p "$out/site"

# Every character the game can draw: its texts (string literals of its code)
# and the printable ASCII its numbers and dates are made of.
{
    grep -ho '"[^"]*"' "$root"/core/*.cpp "$root"/app/*.cpp "$root"/play/*.cpp "$root"/scores/*.cpp | tr -d '"'
    printf '%s' ' !"#$%&'"'"'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\]^_`abcdefghijklmnopqrstuvwxyz{|}~'
} >"$out/characters.txt"
pyftsubset /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf --text-file="$out/characters.txt" \
    --output-file="$out/ipag-game.ttf" 2>/dev/null

# CMake keeps where it found each library: a tree configured against other
# cross-built libraries (new versions, a new recipe) is configured afresh.
if [ -f "$out/CMakeCache.txt" ] && ! grep -qx "CMAKE_PREFIX_PATH:[A-Z]*=$prefix" "$out/CMakeCache.txt"; then
    rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi
emcmake cmake -S "$root" -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    "-DCMAKE_PREFIX_PATH=$prefix" "-DCMAKE_FIND_ROOT_PATH=$prefix" -DBUILD_TESTING=OFF \
    "-DMIRUTAFU_WEB_FONT=$out/ipag-game.ttf" >/dev/null
# The link's words kept: a name in the Asyncify list that matches nothing
# means the list no longer says where the game yields (CMakeLists.txt).
cmake --build "$out" --target mirutafu 2>&1 | tee "$out/link.log"
if grep -q 'Asyncify addlist contained' "$out/link.log"; then
    echo "build_web: the Asyncify list in CMakeLists.txt names what the build has not:" >&2
    grep 'Asyncify addlist contained' "$out/link.log" >&2
    exit 1
fi
cp "$root/packaging/web/index.html" "$root"/packaging/web/*.js "$out/site/"
rm "$out/site/sw.js"  # written below, with this build's files
cp "$out/mirutafu.js" "$out/mirutafu.wasm" "$out/mirutafu.data" "$out/site/"
cp "$root/assets/icons/mirutafu-64.png" "$out/site/icon.png"
for size in 128 256 512; do
    cp "$root/assets/icons/mirutafu-$size.png" "$out/site/icon-$size.png"
done
cp "$root/packaging/web/manifest.webmanifest" "$out/site/"
cp /usr/share/doc/fonts-ipafont-gothic/copyright "$out/site/IPA_Font_License.txt"
# The service worker keeps the site for play offline, in a cache named by
# the hash of this build's files: the page ("./", not index.html again), its
# scripts, the game's three files, the manifest and the page's icon.
files=$(cd "$out/site" && ls | grep -v '^sw\.js$' | sort)
hash=$(cd "$out/site" && cat $files | sha256sum | cut -c1-16)
kept=$(cd "$out/site" && ls | grep -E '\.(js|wasm|data|webmanifest)$|^icon\.png$' | grep -v '^sw\.js$' | sort)
list=$(printf '"./"'; for file in $kept; do printf ', "%s"' "$file"; done)
sed -e "s/@SITE_HASH@/$hash/" -e "s|@SITE_FILES@|$list|" "$root/packaging/web/sw.js" >"$out/site/sw.js"
# Compressed beside themselves for a server that sends them so (the ranking
# server does, brotli or gzip as the browser takes them): every file but the
# pictures, which are compressed already.
for file in mirutafu.wasm mirutafu.data index.html manifest.webmanifest IPA_Font_License.txt \
    $(cd "$out/site" && ls *.js); do
    gzip -9 -k -n -f "$out/site/$file"
    brotli -q 11 -k -f "$out/site/$file"
done
# Beside the site, the bare SDL2 page (bench/web_floor/) from the same build
# tree, compressed as the site is: what the page's start and its auditors'
# figures are held against (bench/run --web, tools/test_web.sh).
cmake --build "$out" --target web_floor >/dev/null
rm -rf "$out/floor"
mkdir -p "$out/floor"
cp "$root/bench/web_floor/index.html" "$out/web_floor.js" "$out/web_floor.wasm" "$out/floor/"
for file in "$out"/floor/*; do
    gzip -9 -k -n "$file"
    brotli -q 11 -k "$file"
done
# What a browser is sent: each file's smallest form.
size=0 gzipped=0 brotli=0
for file in "$out"/site/*; do
    case "$file" in *.gz | *.br) continue ;; esac
    plain=$(stat -c %s "$file")
    size=$((size + plain))
    gzipped=$((gzipped + $( [ -f "$file.gz" ] && stat -c %s "$file.gz" || echo "$plain")))
    brotli=$((brotli + $( [ -f "$file.br" ] && stat -c %s "$file.br" || echo "$plain")))
done
echo "$out/site ($((size / 1024)) KiB; sent $((gzipped / 1024)) KiB with gzip, $((brotli / 1024)) KiB with brotli)"
