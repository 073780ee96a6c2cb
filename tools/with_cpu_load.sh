#!/bin/bash
# Runs a command with a CPU-bound job on every core beside it (one busy loop
# per core, at the command's own priority), and stops them when it ends: the
# load a test must hold under when it checks a rate. The command's exit code
# is passed on.
#
#   tools/with_cpu_load.sh ctest -R RefreshRate --output-on-failure
set -euo pipefail
if [ $# -eq 0 ]; then
    echo "usage: tools/with_cpu_load.sh COMMAND [ARGUMENT...]" >&2
    exit 2
fi
busy=()
for _ in $(seq "$(nproc)"); do
    (while :; do :; done) &
    busy+=($!)
done
trap 'kill "${busy[@]}" 2>/dev/null || true' EXIT
status=0
"$@" || status=$?
exit "$status"
