#!/bin/bash
# The browser tests: builds the site (tools/build_web.sh), then plays it in
# Debian's Chromium, headless, through playwright-core from npm (no browser is
# downloaded): whole games of each mode, the scores kept across a reload,
# right clicks, the field filling the page, 終了, offline play (web.test.mjs);
# a phone upright and on its side, tapped (phone.test.mjs); the page's
# messages (messages.test.mjs); the Linux build's screens shown pixel for
# pixel (look.test.mjs); the native program's progress page; the ranking
# server's page with a hostile name (rankings_page.test.mjs); a held game
# watched and approved on the moderation page (moderation.test.mjs); the
# web's own auditors, Lighthouse and axe-core, on every page, the game's
# held against the bare SDL2 page's (audit.test.mjs); a name typed with
# real keys, a ranked game shared and its watch paused and sought, offline
# rankings marked (sharing.test.mjs); and a
# new player's way in on a desktop and a phone upright and on its side: a
# name refused and one joined, a ranked game kept ranked through a reload,
# and watched again (online.test.mjs, its screenshots in build-web/screens/);
# the daily, played by the native game in a window and by two browsers onto
# one board, each watched from it (daily.test.mjs).
set -euo pipefail
# With file names, only those of tests/web/ run (CI runs the auditors apart,
# on a quiet machine: their performance scores weigh the main thread's
# time, which a compiler beside them takes).
root=$(cd "$(dirname "$0")/.." && pwd)
every=(web.test.mjs phone.test.mjs messages.test.mjs look.test.mjs stats_page.test.mjs
       rankings_page.test.mjs moderation.test.mjs online.test.mjs sharing.test.mjs daily.test.mjs
       audit.test.mjs)
if [ "${1:-}" = --all-but-audit ]; then
    tests=()
    for name in "${every[@]}"; do [ "$name" = audit.test.mjs ] || tests+=("$name"); done
elif [ $# -gt 0 ]; then
    tests=("$@")
else
    tests=("${every[@]}")
fi
for name in "${tests[@]}"; do
    [ -f "$root/tests/web/$name" ] || { echo "test_web: no test tests/web/$name" >&2; exit 2; }
done
"$root/tools/build_web.sh"
# The native program, for the progress page, and the Linux build's screens
# that the browser build must show too: the build tree's, with its tests.
"$root/tools/build_native.sh" mirutafu mirutafu_look_tests mirutafu-server mirutafu_scripted_game \
    >/dev/null
looks="$root/build-web/looks"
if [[ " ${tests[*]} " == *" look.test.mjs "* ]]; then
    rm -rf "$looks"
    mkdir -p "$looks"
    MIRUTAFU_LOOK_DIR="$looks" "$root/build/tests/mirutafu_look_tests" --gtest_brief=1
fi
cd "$root/tests/web"
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --loglevel=error
MIRUTAFU_SITE="$root/build-web/site" MIRUTAFU_PROGRAM="$root/build/mirutafu" MIRUTAFU_LOOK_DIR="$looks" \
    MIRUTAFU_SERVER="$root/build/server/mirutafu-server" MIRUTAFU_SCREENSHOTS="$root/build-web/screens" \
    MIRUTAFU_SCRIPTED_GAME="$root/build/mirutafu_scripted_game" MIRUTAFU_FLOOR="$root/build-web/floor" \
    node --test --test-concurrency=1 "${tests[@]}"
