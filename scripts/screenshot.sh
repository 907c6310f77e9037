#!/usr/bin/env bash
# Starts the player under Xvfb on a 640 x 480 screen with a fresh prefix, takes screenshots of the
# idle window and of the main menu (Ctrl+D), then exits it with Escape and reports the exit code.
# Usage: scripts/screenshot.sh [OUTDIR]   (default: build/screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALINDER_BUILD:-$root/build}
out=${1:-$build/screenshots}
mkdir -p "$out"
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" >/dev/null

inner=$(mktemp)
cat >"$inner" <<'INNER'
set -u
prefix=$(mktemp -d)
export TOVALINDER_PREFIX=$prefix TOVALINDER_AUDIO=null
"$PLAYER" &
pid=$!
sleep 2
import -window root "$OUT/idle.png"
xdotool key ctrl+d
sleep 1
import -window root "$OUT/menu.png"
xdotool key Escape   # closes the menu
sleep 0.5
xdotool key Escape   # requests the exit
start=$(date +%s%N)
wait $pid
code=$?
end=$(date +%s%N)
echo "exit code $code, $(( (end - start) / 1000000 )) ms after Escape"
rm -rf "$prefix"
INNER
PLAYER="$build/bin/qxmov32.exe" OUT="$out" xvfb-run -a -s "-screen 0 640x480x24" bash "$inner"
rm -f "$inner"
echo "screenshots in $out"
