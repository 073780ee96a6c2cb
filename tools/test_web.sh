#!/bin/bash
# The browser tests: builds the site (tools/build_web.sh), then plays it in
# Debian's Chromium, headless, through playwright-core from npm (no browser is
# downloaded): the title, a whole game of each mode, the scores kept across a
# reload, a second tab refused, right clicks, and the canvas scaled 2x.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/build_web.sh"
cd "$root/tests/web"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
MIRUTAFU_SITE="$root/build-web/site" node --test --test-concurrency=1 web.test.mjs
