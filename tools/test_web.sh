#!/bin/bash
# The browser tests: builds the site (tools/build_web.sh), then plays it in
# Debian's Chromium, headless, through playwright-core from npm (no browser is
# downloaded): the title, a whole game of each mode, the scores kept across a
# reload, a second tab refused, right clicks, and the canvas scaled 2x; and
# the native program's progress page (--stats --html) opened in Chromium.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build_web.sh"
# The native program, for the progress page: the build tree's, as configured.
if [ -f "$root/build/CMakeCache.txt" ]; then
    cmake --build "$root/build" --target mirutafu >/dev/null
else
    cmake -S "$root" -B "$root/build" -G Ninja -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$root/build" --target mirutafu >/dev/null
fi
cd "$root/tests/web"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
MIRUTAFU_SITE="$root/build-web/site" MIRUTAFU_PROGRAM="$root/build/mirutafu" \
    node --test --test-concurrency=1 web.test.mjs stats_page.test.mjs
