#!/usr/bin/env bash
# Development aid until the installer registers the driver at every start: copies qxtesk.dll into
# the prefix's system directory (C:\WINDOWS\SYSTEM) and names it in system.ini's [mci] section.
# Usage: install_dev_driver.sh [BUILD_DIR]   (prefix: $TOVALINDER_PREFIX, else the default one)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-${TOVALINDER_BUILD:-$root/build}}
prefix=${TOVALINDER_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/tovalinder}
ini="$prefix/drive_c/windows/system.ini"
if [ ! -f "$ini" ]; then
  echo "no $ini yet: start the player once to create the prefix" >&2
  exit 1
fi
mkdir -p "$prefix/drive_c/windows/system"
cp "$build/bin/qxtesk.dll" "$prefix/drive_c/windows/system/qxtesk.dll"
if ! grep -qi '^TeskVideo=' "$ini"; then
  # Insert the entry right after the [mci] section header (CRLF lines, as the file is written).
  sed -i 's/^\[mci\]\r\?$/&\nTeskVideo=qxtesk.dll\r/I' "$ini"
fi
echo "qxtesk.dll installed in $prefix"
