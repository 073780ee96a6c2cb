#!/bin/bash
# Builds the score file, history and replay fuzz targets with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs it for the given number of seconds
# (default 60) each. Finds are written to build-fuzz/crashes/; the run fails on one.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
"$root/tools/install_dependencies.sh" fuzz
CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DMIRUTAFU_FUZZ=ON -DBUILD_TESTING=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$root/build-fuzz" --target fuzz_score_files fuzz_history fuzz_replay
out="$root/build-fuzz"
mkdir -p "$out/crashes"
# Each target in turn, for the given time; each works in a directory of its
# own, so every path here is absolute. A target fails the run by its own
# status (a find, a flag it refuses, a death before any artifact) or by
# having run no input at all, not only by what it leaves in crashes/.
failed=0
for target in fuzz_score_files fuzz_history fuzz_replay; do
    mkdir -p "$out/corpus/$target"
    log="$out/$target.log"
    status=0
    # Memory is bounded too: any input that makes a target take more is a find.
    "$out/$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=512 \
        -malloc_limit_mb=64 \
        -artifact_prefix="$out/crashes/$target-" "$out/corpus/$target" >"$log" 2>&1 || status=$?
    grep -E "^(Done|stat::number_of_executed_units|stat::new_units_added)|ERROR|SUMMARY" "$log" || true
    units=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    if [ "$status" -ne 0 ]; then
        echo "fuzz: $target ended with status $status (its output: build-fuzz/$target.log)" >&2
        failed=1
    elif [ -z "$units" ] || [ "$units" -eq 0 ]; then
        echo "fuzz: $target ran no input (its output: build-fuzz/$target.log)" >&2
        failed=1
    fi
done
# libFuzzer stops at the first find and leaves it in crashes/.
if [ -n "$(ls -A "$out/crashes")" ]; then
    echo "fuzz: inputs that fail are in build-fuzz/crashes/" >&2
    exit 1
fi
exit "$failed"
