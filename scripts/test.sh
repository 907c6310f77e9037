#!/usr/bin/env bash
# Installs what is missing (the test tools too), builds, and runs every test headless. Temporary
# files go under $TMPDIR (default /tmp) and are removed; a private runtime directory stands in
# for XDG_RUNTIME_DIR when the session has none.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALINDER_BUILD:-$root/build}
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh"
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}
if [ -z "${XDG_RUNTIME_DIR:-}" ] || [ ! -d "$XDG_RUNTIME_DIR" ]; then
  XDG_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/tovalinder-runtime.XXXXXX")
  export XDG_RUNTIME_DIR
  trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT
fi
cd "$build"
ctest --output-on-failure -j"$(nproc)" "$@"
