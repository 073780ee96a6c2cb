#!/bin/bash
# Builds everything with AddressSanitizer (leaks included) and
# UndefinedBehaviorSanitizer and runs the whole test suite on that build: the
# window tests then play the sanitized program itself. Leaks inside system
# libraries are suppressed (tests/lsan.supp); any of ours fails the run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_dependencies.sh" test
cmake -S "$root" -B "$root/build-asan" -G Ninja -DBUILD_TESTING=ON -DMIRUTAFU_SANITIZE=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-asan"
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:exitcode=86
export LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
cd "$root/build-asan"
ctest --output-on-failure --timeout 900 -j"$(nproc)"
