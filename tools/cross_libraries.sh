#!/bin/bash
# Cross-builds SDL2, FreeType, HarfBuzz, libjpeg-turbo, SDL2_image, SDL2_ttf and SDL2_mixer from
# Debian's source packages as static libraries for one target, "windows"
# (MinGW-w64) or "web" (Emscripten), into a prefix cached outside the clone
# (${MIRUTAFU_CACHE:-/var/cache/mirutafu}/<target>-<key>, keyed by the source
# packages' and the compiler's versions), and prints the prefix. A later call
# with the same versions finds the cache and only prints it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: cross_libraries.sh windows|web}
sdl_patches=()
case "$target" in
    windows)
        compiler_package=g++-mingw-w64-x86-64-posix
        configure=(cmake "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-w64-x86_64.cmake")
        jpeg_options=(-DWITH_SIMD=ON -DREQUIRE_SIMD=ON)
        # Raise it when this target's build options change.
        recipe=3
        ;;
    web)
        compiler_package=emscripten
        # emcc wants Debian's node modules even under another node.
        export NODE_PATH=/usr/share/nodejs
        # Debian's emscripten under Debian's python: another python3 earlier on PATH (a
        # pyenv shim, say) costs a start-up at every compiler call.
        export EMSDK_PYTHON=/usr/bin/python3
        configure=(emcmake cmake)
        # CMake's size checks misread Emscripten's output: wasm32's sizes.
        jpeg_options=(-DWITH_SIMD=OFF -DHAVE_SIZE_T=TRUE -DSIZE_T=4 -DHAVE_UNSIGNED_LONG=TRUE
                      -DUNSIGNED_LONG=4)
        # A page downloads every byte before the title: built for size, with
        # only what the game uses (SDL without joysticks, haptics, sensors,
        # and with its own UTF-8 conversions instead of the C library's iconv
        # and its tables for every Asian character set; SDL2_image reading
        # JPEG only; HarfBuzz's smallest configuration, which keeps the
        # OpenType shaping of the game's one face; FreeType with TrueType,
        # whose own hinting the game uses, and its two rasterisers only).
        build_type=MinSizeRel
        # SDL's window framebuffer at the canvas's pixels (tools/patches/).
        sdl_patches=("$root/tools/patches/sdl2-web-window-pixels.patch")
        sdl_options=(-DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_POWER=OFF
                     -DSDL_SENSOR=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_DISKAUDIO=OFF
                     -DSDL_SYSTEM_ICONV=OFF)
        image_options=(-DSDL2IMAGE_BMP=OFF -DSDL2IMAGE_GIF=OFF -DSDL2IMAGE_LBM=OFF
                       -DSDL2IMAGE_PCX=OFF -DSDL2IMAGE_PNM=OFF -DSDL2IMAGE_QOI=OFF
                       -DSDL2IMAGE_SVG=OFF -DSDL2IMAGE_TGA=OFF -DSDL2IMAGE_XCF=OFF
                       -DSDL2IMAGE_XPM=OFF -DSDL2IMAGE_XV=OFF -DSDL2IMAGE_JPG_SAVE=OFF)
        harfbuzz_options=(-DCMAKE_CXX_FLAGS=-DHB_TINY)
        freetype_modules="tt_driver_class sfnt_module_class ft_smooth_renderer_class
                          ft_raster1_renderer_class"
        recipe=5
        ;;
    *) echo "cross_libraries: unknown target '$target' (windows or web)" >&2; exit 2 ;;
esac

build_type=${build_type:-Release}
[ -n "${sdl_options+set}" ] || sdl_options=()
[ -n "${image_options+set}" ] || image_options=()
[ -n "${harfbuzz_options+set}" ] || harfbuzz_options=()
freetype_modules=${freetype_modules:-}

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)

# Debian's sources: deb-src entries for the archives the machine already
# uses (taken from its own apt configuration). Messages go to stderr: stdout
# carries only the prefix, which the build scripts capture. The entries are
# added under the apt lock, which is let go once they are there.
source "$root/tools/apt_lock.sh"
if ! apt-get source --print-uris -q libsdl2 >/dev/null 2>&1 &&
    hold_apt_lock && ! apt-get source --print-uris -q libsdl2 >/dev/null 2>&1; then
    echo "Adding deb-src entries for Debian's source packages" >&2
    added=/etc/apt/sources.list.d/mirutafu-sources
    for file in /etc/apt/sources.list.d/*.sources; do
        [ -f "$file" ] && [ "$file" != "$added.sources" ] || continue
        # Each enabled deb822 stanza of type deb, again as deb-src.
        awk 'BEGIN { RS = ""; ORS = "\n\n" }
             /(^|\n)Types:[^\n]*deb([ \t\n]|$)/ && !/(^|\n)Enabled: *no/ {
                 sub(/(^|\n)Types:[^\n]*/, "\nTypes: deb-src"); sub(/^\n/, ""); print }' "$file"
    done | "${sudo[@]}" tee "$added.sources" >/dev/null
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [ -f "$file" ] && [ "$file" != "$added.list" ] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\+/deb-src /p' "$file"
    done | "${sudo[@]}" tee "$added.list" >/dev/null
    "${sudo[@]}" apt-get update -q >&2
    apt-get source --print-uris -q libsdl2 >/dev/null 2>&1 ||
        { echo "cross_libraries: Debian's source packages cannot be found" >&2; exit 1; }
fi
[ -z "${mirutafu_apt_lock:-}" ] || exec {mirutafu_apt_lock}<&-

# The target's compiler, when this script is run before its build script.
if ! dpkg-query -W -f='${Status}' "$compiler_package" 2>/dev/null | grep -q "ok installed"; then
    echo "Installing the $target compiler ($compiler_package)" >&2
    "$root/tools/install_dependencies.sh" "$target" >&2
fi

packages=(libsdl2 freetype harfbuzz libjpeg-turbo libsdl2-image libsdl2-ttf libsdl2-mixer)
versions=""
for package in "${packages[@]}"; do
    versions+="$package=$(apt-cache showsrc "$package" | sed -n 's/^Version: //p' | sort -V | tail -1) "
done
versions+="$(dpkg-query -W -f='${Version}' "$compiler_package") recipe=$recipe"
for patch in "${sdl_patches[@]}"; do
    versions+=" $(basename "$patch")=$(sha256sum <"$patch" | cut -c1-16)"
done
key=$(echo "$versions" | sha256sum | cut -c1-16)
cache=${MIRUTAFU_CACHE:-/var/cache/mirutafu}
if [ ! -w "$(dirname "$cache")" ] && [ ! -w "$cache" ]; then
    "${sudo[@]}" mkdir -p "$cache"
    "${sudo[@]}" chown "$(id -u):$(id -g)" "$cache"
fi
mkdir -p "$cache"
prefix="$cache/$target-$key"

# One build of an entry at a time: a second (another clone, CI beside a
# developer) waits for the first and then uses what it made.
exec {lock}>"$prefix.lock"
if ! flock -n "$lock"; then
    echo "Waiting for another build of $prefix" >&2
    flock "$lock"
fi

if [ ! -f "$prefix/.complete" ]; then
    echo "Cross-building the libraries for $target into $prefix (a few minutes, once)" >&2
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    rm -rf "$prefix.partial"
    mkdir -p "$prefix.partial"
    (cd "$work" && apt-get source -q "${packages[@]}" >"$work/source.log" 2>&1) ||
        { cat "$work/source.log" >&2; exit 1; }
    common=(-G Ninja "-DCMAKE_BUILD_TYPE=$build_type" "-DCMAKE_INSTALL_PREFIX=$prefix.partial"
            "-DCMAKE_PREFIX_PATH=$prefix.partial" "-DCMAKE_FIND_ROOT_PATH=$prefix.partial"
            "-DMIRUTAFU_WINDOWS_PREFIX=$prefix.partial"
            -DBUILD_SHARED_LIBS=OFF)
    build() {
        local name=$1
        shift
        local source
        source=$(find "$work" -maxdepth 1 -type d -name "$name-[0-9]*" | head -1)
        echo "  $(basename "$source")" >&2
        if ! { "${configure[@]}" -S "$source" -B "$work/build-$name" "${common[@]}" "$@" &&
               cmake --build "$work/build-$name" && cmake --install "$work/build-$name"; } \
                >"$work/$name.log" 2>&1; then
            tail -30 "$work/$name.log" >&2
            echo "cross_libraries: building $name for $target failed" >&2
            exit 1
        fi
        mkdir -p "$prefix.partial/share/mirutafu/licenses"
        for licence in LICENSE.txt LICENSE.md README.ijg COPYING.txt COPYING docs/FTL.TXT; do
            [ -f "$source/$licence" ] &&
                cp "$source/$licence" "$prefix.partial/share/mirutafu/licenses/$name-$(basename "$licence")"
        done
        return 0
    }
    for patch in "${sdl_patches[@]}"; do
        source=$(find "$work" -maxdepth 1 -type d -name "libsdl2-[0-9]*" | head -1)
        patch -d "$source" -p1 --forward --quiet <"$patch" ||
            { echo "cross_libraries: $patch does not apply to $(basename "$source")" >&2; exit 1; }
    done
    build libsdl2 -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF "${sdl_options[@]}"
    if [ -n "$freetype_modules" ]; then
        # FreeType registers the modules its ftmodule.h lists; the others are left out.
        source=$(find "$work" -maxdepth 1 -type d -name "freetype-[0-9]*" | head -1)
        for module in $freetype_modules; do
            case "$module" in
                *_driver_class) echo "FT_USE_MODULE( FT_Driver_ClassRec, $module )" ;;
                *_renderer_class) echo "FT_USE_MODULE( FT_Renderer_Class, $module )" ;;
                *) echo "FT_USE_MODULE( FT_Module_Class, $module )" ;;
            esac
        done >"$source/include/freetype/config/ftmodule.h"
    fi
    build freetype -DFT_DISABLE_ZLIB=ON -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON \
        -DFT_DISABLE_HARFBUZZ=ON -DFT_DISABLE_BROTLI=ON
    # SDL2_ttf lays text out with HarfBuzz on Linux (Debian builds it so);
    # without it its fallback widens bold text, and the builds would differ.
    build harfbuzz -DHB_HAVE_FREETYPE=ON -DHB_BUILD_SUBSET=OFF -DHB_BUILD_UTILS=OFF \
        -DHB_HAVE_GLIB=OFF -DHB_HAVE_ICU=OFF -DHB_HAVE_GOBJECT=OFF "${harfbuzz_options[@]}"
    # Pictures are decoded by libjpeg-turbo, as on Linux: stb_image's decoder
    # rounds otherwise, and the pictures would differ by a few levels.
    build libjpeg-turbo -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_TURBOJPEG=OFF \
        -DWITH_JAVA=OFF "${jpeg_options[@]}"
    build libsdl2-image -DSDL2IMAGE_BACKEND_STB=OFF -DSDL2IMAGE_BACKEND_WIC=OFF \
        -DSDL2IMAGE_VENDORED=OFF -DSDL2IMAGE_SAMPLES=OFF -DSDL2IMAGE_AVIF=OFF -DSDL2IMAGE_JXL=OFF \
        -DSDL2IMAGE_TIF=OFF -DSDL2IMAGE_WEBP=OFF -DSDL2IMAGE_PNG=OFF -DSDL2IMAGE_JPG=ON \
        -DSDL2IMAGE_DEPS_SHARED=OFF "${image_options[@]}"
    build libsdl2-ttf -DSDL2TTF_VENDORED=OFF -DSDL2TTF_HARFBUZZ=ON -DSDL2TTF_SAMPLES=OFF
    build libsdl2-mixer -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_VORBIS=STB -DSDL2MIXER_OPUS=OFF \
        -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MIDI=OFF -DSDL2MIXER_MP3=OFF \
        -DSDL2MIXER_WAVPACK=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF -DSDL2MIXER_DEPS_SHARED=OFF
    # The font the game ships with, and its licence (redistribution allowed).
    cp /usr/share/fonts/opentype/ipafont-gothic/ipag.ttf "$prefix.partial/share/mirutafu/"
    cp /usr/share/doc/fonts-ipafont-gothic/copyright \
        "$prefix.partial/share/mirutafu/licenses/IPA_Font_License.txt"
    # Packages name the libraries they need by the prefix they were built in.
    grep -rlF --include='*.cmake' --include='*.pc' "$prefix.partial" "$prefix.partial/lib" |
        xargs -r sed -i "s|$prefix.partial|$prefix|g"
    touch "$prefix.partial/.complete"
    rm -rf "$prefix"
    mv "$prefix.partial" "$prefix"
fi

echo "$prefix"
