#!/bin/bash
# Plays the real game on a virtual display and keeps a screenshot of every
# screen in docs/screenshots (shown in the README).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build_native.sh" mirutafu_window_tests
mkdir -p "$root/docs/screenshots"
MIRUTAFU_SCREENSHOT_DIR="$root/docs/screenshots" "$root/build/tests/mirutafu_window_tests"
