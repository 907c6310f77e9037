#!/usr/bin/env bash
# Installs what is missing, builds, and starts the player (arguments go to the player).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALINDER_BUILD:-$root/build}
"$root/scripts/build.sh" >/dev/null
exec "$build/bin/qxmov32.exe" "$@"
