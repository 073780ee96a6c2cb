#!/bin/bash
# Starts ミルタフ in the player's own game directory, which keeps the score
# files across rebuilds and upgrades: ${XDG_DATA_HOME:-~/.local/share}/mirutafu.
# Usage: launcher.sh PROGRAM ASSET-DIRECTORY
set -euo pipefail

program=$1
assets=$2
game_dir="${XDG_DATA_HOME:-$HOME/.local/share}/mirutafu"
mkdir -p "$game_dir"

# Empty tables where none exist yet; an existing score file is never touched.
for name in n.dat h.dat k.dat; do
    if [ ! -e "$game_dir/$name" ]; then
        head -c 48 /dev/zero >"$game_dir/$name.new"
        mv -n "$game_dir/$name.new" "$game_dir/$name"
        rm -f "$game_dir/$name.new"
    fi
done

# The pictures and sounds are reached through links, so new ones arrive
# without touching the scores. A real folder put there by the player stays.
for folder in 画像 音源; do
    if [ -L "$game_dir/$folder" ] || [ ! -e "$game_dir/$folder" ]; then
        ln -sfn "$assets/$folder" "$game_dir/$folder"
    fi
done

cd "$game_dir"
exec "$program"
