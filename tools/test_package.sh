#!/bin/bash
# Builds the Debian package and proves it on this machine (as root): the
# desktop entry and metainfo validate; `cmake --install` into a test prefix
# puts every file in its place; `apt-get install ./…deb` installs it with its
# dependencies; the installed launcher starts the game under Xvfb in a fresh
# player's directory; one real-window game is played against the installed
# program; `apt-get remove` takes the game away and leaves the player's scores.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-pkg"
app_id=io.github.mirutafu.Mirutafu

fail() {
    echo "test_package: $*" >&2
    exit 1
}

"$root/tools/install_dependencies.sh" package
desktop-file-validate "$root/packaging/$app_id.desktop"
appstreamcli validate --no-net "$root/packaging/$app_id.metainfo.xml"

# The package's build holds the game alone; the window tests that play the
# installed game come from the suite's build (./run-tests made them already).
cmake -S "$root" -B "$build" -G Ninja -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build"
"$root/tools/build_native.sh" mirutafu_window_tests
rm -f "$build"/mirutafu_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb=$(ls "$build"/mirutafu_*.deb)
echo "package: $(basename "$deb")"
dpkg-deb -f "$deb" Depends

installed_files=(
    bin/mirutafu
    libexec/mirutafu/mirutafu
    share/mirutafu/画像/ミルタフ/b1.jpg
    share/mirutafu/音源/ミルタフ/カウント.ogg
    share/applications/$app_id.desktop
    share/metainfo/$app_id.metainfo.xml
    share/icons/hicolor/16x16/apps/$app_id.png
    share/icons/hicolor/48x48/apps/$app_id.png
    share/icons/hicolor/256x256/apps/$app_id.png
    share/icons/hicolor/512x512/apps/$app_id.png
)

# A test prefix first.
prefix=$(mktemp -d)
player=$(mktemp -d)
trap 'rm -rf "$prefix" "$player"' EXIT
cmake --install "$build" --prefix "$prefix/usr" >/dev/null
for file in "${installed_files[@]}"; do
    [ -e "$prefix/usr/$file" ] || fail "cmake --install left out $file"
done

# The package itself, with apt resolving its dependencies.
export DEBIAN_FRONTEND=noninteractive
apt-get install -y -q "$deb" >/dev/null
for file in "${installed_files[@]}"; do
    [ -e "/usr/$file" ] || fail "the package left out /usr/$file"
done

# Started from the launcher, on a virtual display, as a new player.
export XDG_DATA_HOME="$player/data" XDG_RUNTIME_DIR="$player/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
# Starts the installed launcher on a display of our own (Xvfb writes its
# number to the file once it accepts connections) and waits for the window.
start_on_a_display() {
    rm -f "$player/display"
    Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$player/display" 2>/dev/null &
    local xvfb=$!
    for i in $(seq 1 100); do
        [ -s "$player/display" ] && break
        sleep 0.1
    done
    local status=1
    if [ -s "$player/display" ]; then
        DISPLAY=":$(head -n 1 "$player/display")" bash -c '
            mirutafu & game=$!
            for i in $(seq 1 100); do
                for id in $(xdotool search --onlyvisible --name ".*" 2>/dev/null); do
                    [ "$(xdotool getwindowname "$id")" = "ミルタフ" ] && shown=yes
                done
                [ -n "${shown:-}" ] && break
                sleep 0.1
            done
            [ -n "${shown:-}" ] || { kill $game 2>/dev/null; exit 1; }
            kill -TERM $game
            wait $game' && status=0
    fi
    kill $xvfb 2>/dev/null
    wait $xvfb 2>/dev/null || true
    return $status
}
# Now and then a freshly started virtual server cannot be reached by the
# first program that connects (seen once in about eight runs, with xvfb-run
# too, never with the game started directly): one more display is tried
# before the check fails.
if ! start_on_a_display; then
    echo "test_package: no window on the first virtual display; trying a new one" >&2
    start_on_a_display || fail "no window from the installed launcher"
fi
for name in n.dat h.dat k.dat; do
    [ "$(stat -c %s "$XDG_DATA_HOME/mirutafu/$name")" = 48 ] || fail "the installed game did not make $name"
done
[ "$(readlink "$XDG_DATA_HOME/mirutafu/画像")" = /usr/share/mirutafu/画像 ] ||
    fail "the game directory does not reach the installed pictures"
scores=$(cd "$XDG_DATA_HOME/mirutafu" && sha256sum n.dat h.dat k.dat)

# One whole game on the screen, against the installed program and assets.
MIRUTAFU_PROGRAM=/usr/libexec/mirutafu/mirutafu MIRUTAFU_ASSETS=/usr/share/mirutafu \
    "$root/build/tests/mirutafu_window_tests" --gtest_filter='Modes/RealGameTest.*/normal'

# Removed cleanly; the player's scores stay.
apt-get remove -y -q mirutafu >/dev/null
for file in "${installed_files[@]}"; do
    [ ! -e "/usr/$file" ] || fail "apt-get remove left /usr/$file"
done
[ ! -e /usr/share/mirutafu ] || fail "apt-get remove left /usr/share/mirutafu"
[ "$(cd "$XDG_DATA_HOME/mirutafu" && sha256sum n.dat h.dat k.dat)" = "$scores" ] ||
    fail "removing the game changed the player's scores"
echo "test_package: $(basename "$deb") installs, starts, plays and removes cleanly"
