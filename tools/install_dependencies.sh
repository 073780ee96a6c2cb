#!/bin/bash
# Installs the Debian packages the game needs to build and run ("game"), and
# those the tests ("test"), the benchmarks ("bench"), the fuzzer ("fuzz") or
# the Debian package's check ("package") need besides. Installs only what is
# missing.
set -euo pipefail

game_packages=(cmake ninja-build ccache g++ pkg-config nlohmann-json3-dev libsdl2-dev libsdl2-image-dev libsdl2-ttf-dev
               libsdl2-mixer-dev libfontconfig-dev libx11-dev libcurl4-openssl-dev ca-certificates
               fonts-ipafont-gothic)
# Xvfb compiles its keymap with xkbcomp (x11-xkb-utils, xkb-data); X.Org with
# the dummy video driver gives displays at other refresh rates; gdb prints
# the stacks of a game whose window never came.
test_packages=(googletest libgtest-dev libgmock-dev libxtst-dev xvfb x11-xkb-utils xkb-data xdotool imagemagick
               xserver-xorg-core xserver-xorg-video-dummy
               openbox x11-utils x11-xserver-utils strace valgrind gdb)
# The ranking server: HTTP (Boost.Beast on Asio), JSON, SQLite, OpenSSL
# (keys' hashes, random tickets), ICU (players' names); PostgreSQL's client.
server_packages=(libboost-dev nlohmann-json3-dev libsqlite3-dev libpq-dev libssl-dev libicu-dev)
# The server's tests start a PostgreSQL 15 of their own (initdb, pg_ctl),
# check its systemd unit (systemd-analyze) and talk to it as clients do
# (cpp-httplib's client); a cluster of servers behind HAProxy.
server_test_packages=(postgresql-15 systemd libcpp-httplib-dev haproxy)
bench_packages=(wrk xvfb x11-xkb-utils xkb-data xserver-xorg-core xserver-xorg-video-dummy openbox libx11-dev libxtst-dev
                valgrind)
fuzz_packages=(clang libclang-rt-14-dev)
# Building and checking the Debian package: dpkg-shlibdeps, the validators.
package_packages=(dpkg-dev desktop-file-utils appstream xauth)
# Cross-building for Windows (MinGW-w64, Debian's source packages, the icon)
# and running it under Wine on Xvfb.
# util-linux and mount: tools/test_fresh_sources.sh checks the cross-builds'
# library step in a mount namespace.
windows_packages=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
                  mingw-w64-tools dpkg-dev imagemagick wine wine64 xvfb x11-xkb-utils xkb-data xdotool
                  util-linux mount nasm)

# Building for the browser (Emscripten, fonttools) and testing it in Debian's
# Chromium (driven by playwright-core from npm, with node and npm).
# The browser tests read the page as players see it: the daily's streak (🔥) in
# colour, not as a missing glyph.
web_packages=(emscripten fonttools dpkg-dev patch chromium brotli fonts-noto-color-emoji)

# Remaking the pictures and sounds (tools/make_assets.sh).
assets_packages=(imagemagick sox libsox-fmt-base bc fonts-ipafont-gothic fonts-dejavu-core)

packages=("${game_packages[@]}")
case "${1:-game}" in
    game) ;;
    test) packages+=("${test_packages[@]}" "${server_packages[@]}" "${server_test_packages[@]}") ;;
    server) packages+=("${server_packages[@]}") ;;
    bench) packages+=("${bench_packages[@]}" "${server_packages[@]}" "${server_test_packages[@]}") ;;
    fuzz) packages+=("${fuzz_packages[@]}") ;;
    package) packages+=("${test_packages[@]}" "${server_packages[@]}" "${server_test_packages[@]}"
                        "${package_packages[@]}") ;;
    assets) packages+=("${assets_packages[@]}") ;;
    windows) packages+=("${windows_packages[@]}") ;;
    web)
        packages+=("${web_packages[@]}")
        # The machine's own node and npm will do; Debian's where there are none.
        command -v npm >/dev/null || packages+=(nodejs npm)
        ;;
    *) echo "install_dependencies: unknown set '$1' (game, test, server, bench, fuzz, package, windows, web or assets)" >&2; exit 2 ;;
esac

missing=()
for package in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

source "$(dirname "$0")/apt_lock.sh"
hold_apt_lock
echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "install_dependencies: run as root or install sudo" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -q
"${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
