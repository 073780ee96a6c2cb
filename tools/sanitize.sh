#!/bin/bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer and
# runs the whole test suite on that build: the window tests then play the
# sanitized program itself. The test programs also check for leaks (those
# inside system libraries are suppressed by tests/lsan.supp). The real program
# is checked for leaks by valgrind instead (tests/valgrind_test.cpp, in the
# ordinary run): the GL driver is unloaded before exit, and LeakSanitizer then
# reports its allocations with no module to tell them from ours.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_dependencies.sh" test
cmake -S "$root" -B "$root/build-asan" -G Ninja -DBUILD_TESTING=ON -DMIRUTAFU_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-asan"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export MIRUTAFU_GAME_ASAN_OPTIONS=detect_leaks=0:exitcode=86
cd "$root/build-asan"
# Two tests a core, not four as in ./run-tests: a sanitized game takes about
# twice the CPU, and the on-screen players must still keep up with it.
ctest --output-on-failure --timeout 900 -j"$(($(nproc) * 2))"
