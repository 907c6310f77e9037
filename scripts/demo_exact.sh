#!/usr/bin/env bash
# Saves two frame-exact clips in the real player under Xvfb as a user would: Ctrl+O, the file typed
# into the Open dialog, four marks (Pause, F9, Pause to play on), Shift+F12 and Return on the
# announcement. Takes a screenshot before and after each mark and of the announcement; the output
# is written into a temporary home directory (the first-run work directory) and its path printed.
# Usage: scripts/demo_exact.sh MOVIE [OUTDIR]   (default OUTDIR: build/screenshots/exact)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALINDER_BUILD:-$root/build}
movie=$(readlink -f "$1")
out=${2:-$build/screenshots/exact}
mkdir -p "$out"
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" >/dev/null

inner=$(mktemp)
cat >"$inner" <<'INNER'
set -u
prefix=$(mktemp -d)
export HOME=$(mktemp -d)
export TOVALINDER_PREFIX=$prefix TOVALINDER_AUDIO=null
shot() { import -window root "$OUT/$1.png"; }
"$PLAYER" & pid=$!
sleep 2
xdotool key Return     # closes the restart notice of a fresh prefix
sleep 1
xdotool key ctrl+o; sleep 1.5
xdotool type --delay 20 "$MOVIE"; xdotool key Return
sleep 2.3
for i in 1 2 3 4; do
    xdotool key Pause; sleep 0.8; shot mark${i}_before
    xdotool key F9; sleep 0.5; shot mark${i}_after
    xdotool key Pause; sleep 1.$((i * 3))
done
xdotool key Pause; sleep 0.5
xdotool key shift+F12; sleep 1.5
shot announcement
xdotool key Return; sleep 4
shot saved
xdotool key Escape
wait $pid
find "$HOME" -maxdepth 1 -name '0*' -type f -exec echo "output: {}" \;
rm -rf "$prefix"
INNER
PLAYER="$build/bin/qxmov32.exe" MOVIE="$movie" OUT="$out" \
  xvfb-run -a -s "-screen 0 640x480x24" bash "$inner"
rm -f "$inner"
echo "screenshots in $out"
