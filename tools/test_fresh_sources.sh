#!/bin/bash
# The cross-builds on a machine that has no deb-src entry yet, as a fresh
# Debian 12 has: in a private mount namespace whose /etc/apt/sources.list.d
# holds only the machine's own deb entries (no entry of ours), the library
# step must make the deb-src entries from them and print nothing but the
# prefix on stdout. The libraries themselves come from the cache when it has
# them (tools/cross_libraries.sh), so this takes seconds.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
[ "$(id -u)" -eq 0 ] || { echo "test_fresh_sources: needs root (a mount namespace)" >&2; exit 1; }
for target in windows web; do
    "$root/tools/install_dependencies.sh" "$target" >/dev/null
    out=$(unshare --mount --propagation private bash -euo pipefail -c '
        fresh=$(mktemp -d)
        for file in /etc/apt/sources.list.d/*; do
            case $file in */mirutafu-sources.*) ;; *) [ -f "$file" ] && cp "$file" "$fresh/" ;; esac
        done
        mount --bind "$fresh" /etc/apt/sources.list.d
        if grep -rqs "^Types:.*deb-src\|^deb-src" /etc/apt/sources.list /etc/apt/sources.list.d; then
            echo "test_fresh_sources: the machine itself has deb-src entries; nothing to check" >&2
        fi
        "'"$root"'/tools/cross_libraries.sh" '"$target")
    lines=$(printf '%s\n' "$out" | wc -l)
    if [ "$lines" -ne 1 ] || [ ! -f "$out/.complete" ]; then
        echo "test_fresh_sources: $target: stdout was not one prefix: $out" >&2
        exit 1
    fi
    echo "test_fresh_sources: $target: $out"
done
