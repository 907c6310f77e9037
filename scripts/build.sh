#!/usr/bin/env bash
# Configures (once) and builds the player, its driver and its tests into build/; installs first
# what building needs (scripts/install-deps.sh build).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALINDER_BUILD:-$root/build}
"$root/scripts/install-deps.sh" build
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -- -j"$(nproc)" "$@"
