#!/bin/bash
# Builds ミルタフ for 64-bit Windows on Debian: the libraries cross-built from
# Debian's sources with MinGW-w64 (tools/cross_libraries.sh, cached), then the
# game, and leaves build-windows/mirutafu-windows.zip.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_dependencies.sh" windows

prefix=$("$root/tools/cross_libraries.sh" windows)
out="$root/build-windows"
# CMake keeps where it found each library: a tree configured against other
# cross-built libraries (new versions, a new recipe) is configured afresh.
if [ -f "$out/CMakeCache.txt" ] && ! grep -qx "CMAKE_PREFIX_PATH:[A-Z]*=$prefix" "$out/CMakeCache.txt"; then
    rm -rf "$out/CMakeCache.txt" "$out/CMakeFiles"
fi

cmake -S "$root" -B "$root/build-windows" -G Ninja \
    "-DCMAKE_TOOLCHAIN_FILE=$root/cmake/mingw-w64-x86_64.cmake" -DCMAKE_BUILD_TYPE=Release \
    "-DMIRUTAFU_WINDOWS_PREFIX=$prefix" "-DCMAKE_PREFIX_PATH=$prefix" -DBUILD_TESTING=OFF >/dev/null
cmake --build "$root/build-windows"
(cd "$root/build-windows" && cpack -G ZIP >/dev/null)
echo "$root/build-windows/mirutafu-windows.zip"
