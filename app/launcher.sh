#!/bin/bash
# Starts ミルタフ in the player's own game directory, which keeps the score
# files across rebuilds and upgrades: ${XDG_DATA_HOME:-~/.local/share}/mirutafu.
#
# Usage: mirutafu [ARGUMENTS]            (installed: bin/mirutafu beside
#                                          libexec/mirutafu/ and share/mirutafu/)
#        launcher.sh PROGRAM ASSET-DIRECTORY [ARGUMENTS]   (the build tree)
# ARGUMENTS are the game's own (--stats, --stats --html FILE, --replay and
# --verify with a file or best-normal, best-hard, best-kusomuzu, last), or
# --stats-page: the history's page written to the game directory and opened.
# The program's exit code is passed on.
set -euo pipefail

fail() {
    echo "ミルタフ: $*" >&2
    exit 1
}

if [ $# -ge 2 ] && [ "${1#-}" = "$1" ]; then
    program=$1
    assets=$2
    shift 2
else
    prefix=$(cd "$(dirname "$(readlink -f "$0")")/.." && pwd)
    program="$prefix/libexec/mirutafu/mirutafu"
    assets="$prefix/share/mirutafu"
fi
# A file named on the command line is where the player is, not in the game
# directory the program runs in.
arguments=()
previous=
for argument in "$@"; do
    if [ "${argument#/}" = "$argument" ] &&
        { [ "$previous" = --html ] || { [[ $previous == --replay || $previous == --verify ]] && [ -e "$argument" ]; }; }; then
        argument="$PWD/$argument"
    fi
    arguments+=("$argument")
    previous=$argument
done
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

# The game makes its own score files where none exist yet.
# The pictures and sounds are reached through links, so an upgrade brings new
# ones without touching the scores. A real folder put there by the player stays.
for folder in 画像 音源; do
    if [ -L "$game_dir/$folder" ] || [ ! -e "$game_dir/$folder" ]; then
        ln -sfn "$assets/$folder" "$game_dir/$folder"
    fi
done

cd "$game_dir"
if [ "${arguments[*]-}" = --stats-page ]; then
    "$program" --stats --html "$game_dir/history.html"
    exec xdg-open "$game_dir/history.html"
fi
exec "$program" "${arguments[@]}"
