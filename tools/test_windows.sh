#!/bin/bash
# The Windows tests: builds the Windows zip (tools/build_windows.sh), unpacks
# it, and plays the real mirutafu.exe under Wine on a virtual display with the
# real-window fixture: a whole game, the score files, a second copy, a missing
# asset folder, a joined run ranked by a real server. Wine runs in a prefix of
# its own under build-windows/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/tools/install_dependencies.sh" test
"$root/tools/build_windows.sh" >/dev/null
out="$root/build-windows"

rm -rf "$out/unpacked"
mkdir -p "$out/unpacked"
(cd "$out/unpacked" && cmake -E tar xf "$out/mirutafu-windows.zip")
unpacked="$out/unpacked/mirutafu-windows"
[ -f "$unpacked/mirutafu.exe" ] || { echo "test_windows: no mirutafu.exe in the zip" >&2; exit 1; }

export WINEPREFIX="$out/wineprefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko to install
# Wine here has no sound device: SDL's dummy driver keeps sound working silently.
export SDL_AUDIODRIVER=dummy
if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "Making a Wine prefix"
    xvfb-run -a wineboot -i >/dev/null 2>&1
    wineserver -w
fi

# The program the window tests start: the unpacked game under Wine, with its
# %APPDATA%\mirutafu being the test's working directory.
cat >"$out/wine-game.sh" <<'SCRIPT'
#!/bin/bash
roaming="$WINEPREFIX/drive_c/users/$(whoami)/AppData/Roaming"
mkdir -p "$roaming"
ln -sfn "$PWD" "$roaming/mirutafu"
# As Explorer starts it (a double click): no console, no stderr at all.
if [ -n "${MIRUTAFU_AS_EXPLORER:-}" ]; then
    exec wine start /wait /unix "$MIRUTAFU_UNPACKED/mirutafu.exe" "$@"
fi
exec wine "$MIRUTAFU_UNPACKED/mirutafu.exe" "$@"
SCRIPT
chmod +x "$out/wine-game.sh"

# The scripted-platform suite, cross-built with GoogleTest from Debian's
# sources, under Wine.
cmake "$out" -DBUILD_TESTING=ON >/dev/null
cmake --build "$out" --target mirutafu_tests
(cd "$out" && wine tests/mirutafu_tests.exe --gtest_brief=1)
cmake "$out" -DBUILD_TESTING=OFF >/dev/null
# That run had no display: let its wineserver (and the desktop it started
# without one) go, so the window tests' wine starts afresh on their display.
wineserver -w

"$root/tools/build_native.sh" mirutafu_windows_tests mirutafu_look_tests mirutafu_online_tests \
    mirutafu-server
# The Linux build's screens, for the Windows build's to be compared with.
looks="$out/looks"
rm -rf "$looks"
mkdir -p "$looks"
MIRUTAFU_LOOK_DIR="$looks" "$root/build/tests/mirutafu_look_tests" --gtest_brief=1
MIRUTAFU_PROGRAM="$out/wine-game.sh" MIRUTAFU_UNPACKED="$unpacked" MIRUTAFU_LOOK_DIR="$looks" \
    "$root/build/tests/mirutafu_windows_tests"
# The world rankings through WinHTTP: two games of a joined run ranked by a
# real server on 127.0.0.1, and --stats telling their ranks; the day's daily
# refused before joining, then played and told with its line to share.
MIRUTAFU_PROGRAM="$out/wine-game.sh" MIRUTAFU_UNPACKED="$unpacked" \
    "$root/build/tests/mirutafu_online_tests" \
    --gtest_filter="OnlineGameTest.EveryGameOfAJoinedRun*:OnlineGameTest.TheDailyNeedsTheWorld*"
wineserver -k || true
