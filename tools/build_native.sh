#!/bin/bash
# Builds the native tree build/ (with its tests) after installing what the
# suite needs: the given targets, or everything. One build of the tree at a
# time: CI runs the Windows and browser checks beside the other suites, and
# each builds here what it compares with, while ./run-tests may still be
# building it; a second build waits for the first and then finds little to do.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_dependencies.sh" test
mkdir -p "$root/build"
exec {build_lock}>>"$root/build/.build.lock"
flock "$build_lock"
cmake -S "$root" -B "$root/build" -G Ninja -DBUILD_TESTING=ON >/dev/null
if [ $# -eq 0 ]; then
    cmake --build "$root/build"
else
    cmake --build "$root/build" --target "$@"
fi
