#!/bin/bash
# Starts ミルタフ in the player's own game directory, which keeps the score
# files across rebuilds and upgrades: ${XDG_DATA_HOME:-~/.local/share}/mirutafu.
#
# Usage: mirutafu                        (installed: bin/mirutafu beside
#                                          libexec/mirutafu/ and share/mirutafu/)
#        launcher.sh PROGRAM ASSET-DIRECTORY   (the build tree)
# The program's exit code is passed on.
set -euo pipefail

fail() {
    echo "ミルタフ: $*" >&2
    exit 1
}

if [ $# -eq 2 ]; then
    program=$1
    assets=$2
elif [ $# -eq 0 ]; then
    prefix=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
    program="$prefix/libexec/mirutafu/mirutafu"
    assets="$prefix/share/mirutafu"
else
    echo "usage: mirutafu" >&2
    exit 2
fi
[ -x "$program" ] || fail "the game program $program is missing; reinstall the game"
for folder in 画像 音源; do
    [ -d "$assets/$folder" ] || fail "the game's $folder folder is missing from $assets; reinstall the game"
done

data_home=${XDG_DATA_HOME:-}
if [ -z "$data_home" ]; then
    [ -n "${HOME:-}" ] || fail "neither XDG_DATA_HOME nor HOME is set, so there is no place for the scores"
    data_home="$HOME/.local/share"
fi
game_dir="$data_home/mirutafu"
mkdir -p "$game_dir" 2>/dev/null || fail "cannot make the game directory $game_dir"

# Empty tables where none exist yet; an existing score file is never touched.
for name in n.dat h.dat k.dat; do
    if [ ! -e "$game_dir/$name" ]; then
        head -c 48 /dev/zero >"$game_dir/$name.new" || fail "cannot write $game_dir/$name"
        mv -n "$game_dir/$name.new" "$game_dir/$name"
        rm -f "$game_dir/$name.new"
    fi
done

# The pictures and sounds are reached through links, so an upgrade brings new
# ones without touching the scores. A real folder put there by the player stays.
for folder in 画像 音源; do
    if [ -L "$game_dir/$folder" ] || [ ! -e "$game_dir/$folder" ]; then
        ln -sfn "$assets/$folder" "$game_dir/$folder"
    fi
done

cd "$game_dir"
exec "$program" "$@"
