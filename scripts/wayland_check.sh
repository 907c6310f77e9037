#!/usr/bin/env bash
# Runs the player on a Wayland desktop as a user would, under a Weston compositor with XWayland
# inside Xvfb: first as an X client of XWayland (WAYLAND_DISPLAY and DISPLAY set, the platform
# left to the program), then natively on Wayland (QT_QPA_PLATFORM=wayland, no DISPLAY). Each run
# rests the pointer on "Power off" for its tool-tip, opens the main menu, opens and plays a movie,
# records a clip (the blinking "rec") in the normal layout and in full size, and ends with Escape;
# a last run names an X display that does not answer and gets Wayland. Screenshots of every step
# and the window geometry of the X client are written to OUTDIR.
# Usage: scripts/wayland_check.sh MOVIE [OUTDIR]   (default OUTDIR: build/screenshots/wayland)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TOVALINDER_BUILD:-$root/build}
movie=$(readlink -f "$1")
out=${2:-$build/screenshots/wayland}
mkdir -p "$out"
"$root/scripts/install-deps.sh" test
"$root/scripts/build.sh" >/dev/null

inner=$(mktemp)
cat >"$inner" <<'INNER'
set -u
. "$ROOT/tests/fixtures/weston_session.sh" || exit 1
shot() { import -window root "$OUT/$1.png"; }
# The X client's main window on XWayland: x y width height.
geometry() {
  local id
  id=$(DISPLAY=$XWAYLAND_DISPLAY xdotool search --onlyvisible --name '^Tovalinder$' | head -1)
  [ -n "$id" ] || { echo "no X window"; return; }
  DISPLAY=$XWAYLAND_DISPLAY xwininfo -id "$id" | awk '/Absolute upper-left X/ {x=$4}
    /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2} /Height:/ {h=$2} END {print x, y, w, h}'
}
# Top left corner of what is not the desktop's background in a screenshot (the pointer rests in
# the bottom right corner, outside the shaved edge).
origin() {
  convert "$OUT/$1.png" -shave 3x3 -bordercolor '#204060' -border 1 -fuzz 2% -trim \
    -format '%X %Y' info: | tr -d '+' | awk '{print $1 + 2, $2 + 2}'
}
session() {
  local name=$1
  shift
  local prefix
  prefix=$(mktemp -d)
  env TOVALINDER_PREFIX="$prefix" TOVALINDER_AUDIO=null XDG_RUNTIME_DIR="$WESTON_RUNTIME_DIR" \
    WAYLAND_DISPLAY="$WESTON_SOCKET" "$@" "$PLAYER" &
  local pid=$!
  xdotool mousemove 639 479
  sleep 2.5
  shot "${name}_1_notice"
  xdotool key Return; sleep 1
  shot "${name}_2_idle"
  # The X client's position comes from XWayland; the compositor's own placement of a Wayland
  # window is found in the screenshot.
  if [ "$name" = xcb ]; then
    echo "$name idle window: $(geometry)"
    read -r ox oy _ < <(geometry)
  else
    read -r ox oy < <(origin "${name}_2_idle")
  fi
  echo "$name idle window seen at $ox,$oy"
  # Weston shows a tool-tip that XWayland maps at its next repaint: the pointer moves on a pixel.
  xdotool mousemove $((ox + 340)) $((oy + 45)); sleep 1.2
  xdotool mousemove $((ox + 341)) $((oy + 45)); sleep 0.3
  shot "${name}_3_tooltip"
  xdotool mousemove 639 479
  xdotool key ctrl+d; sleep 1
  shot "${name}_4_menu"
  xdotool key Escape; sleep 0.5
  xdotool key ctrl+o; sleep 1.5
  shot "${name}_5_open"
  xdotool type --delay 20 "$MOVIE"; xdotool key Return; sleep 2.5
  shot "${name}_6_playing"
  [ "$name" = xcb ] && echo "$name normal window: $(geometry)"
  xdotool key F9; sleep 1.2
  shot "${name}_7_rec"
  xdotool key F4; sleep 1.5
  shot "${name}_8_full_rec"
  [ "$name" = xcb ] && echo "$name full size window: $(geometry)"
  xdotool key F4; sleep 1.5
  xdotool key F9; sleep 0.5
  shot "${name}_9_normal"
  xdotool key Escape
  wait $pid
  echo "$name exit code $?"
  rm -rf "$prefix"
}
session xcb env -u QT_QPA_PLATFORM DISPLAY="$XWAYLAND_DISPLAY"
session wayland env -u DISPLAY QT_QPA_PLATFORM=wayland
# An X display that does not answer leaves the choice to Qt, which takes Wayland.
session unanswered env -u QT_QPA_PLATFORM DISPLAY=:987
westonStop
INNER
ROOT="$root" PLAYER="$build/bin/qxmov32.exe" MOVIE="$movie" OUT="$out" \
  xvfb-run -a -s "-screen 0 640x480x24" bash "$inner"
rm -f "$inner"
echo "screenshots in $out"
