#!/usr/bin/env bash
# Plays a movie in the real player under Xvfb as a user would: Ctrl+O, the file typed into the
# Open dialog, playback, two clips recorded with F9, then Escape. Takes a screenshot at each step.
# Usage: scripts/demo_play.sh MOVIE [OUTDIR]   (default OUTDIR: build/screenshots)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALINDER_BUILD:-$root/build}
movie=$(readlink -f "$1")
out=${2:-$build/screenshots}
mkdir -p "$out"
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" >/dev/null

inner=$(mktemp)
cat >"$inner" <<'INNER'
set -u
prefix=$(mktemp -d)
export TOVALINDER_PREFIX=$prefix TOVALINDER_AUDIO=null
shot() { import -window root "$OUT/$1.png"; }
"$PLAYER" & pid=$!
sleep 2
shot first_start       # a fresh prefix: the decoder device was just registered
xdotool key Return     # closes the restart notice
sleep 1
xdotool key ctrl+o; sleep 1.5
shot open_dialog
xdotool type --delay 20 "$MOVIE"; xdotool key Return
sleep 3
shot playing
xdotool key F9; sleep 2; xdotool key F9; sleep 1
xdotool key F9; sleep 1.5; xdotool key F9; sleep 1
shot clips_recorded
xdotool key space; sleep 1
shot stopped
xdotool key Escape
wait $pid
echo "exit code $?"
rm -rf "$prefix"
INNER
ROOT="$root" BUILD="$build" PLAYER="$build/bin/qxmov32.exe" MOVIE="$movie" OUT="$out" \
  xvfb-run -a -s "-screen 0 640x480x24" bash "$inner"
rm -f "$inner"
echo "screenshots in $out"
