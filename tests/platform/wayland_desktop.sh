#!/usr/bin/env bash
# The player on a Wayland desktop, under a Weston compositor with XWayland inside Xvfb:
# - with WAYLAND_DISPLAY and DISPLAY set and no platform chosen by the user, it runs as an X client
#   of XWayland, its idle window is centred on the 640 x 480 output, and a 352 x 288 movie gets the
#   normal layout (136, 54, 368, 373), plays, covers the output in full size and gets the normal
#   layout's size back;
# - natively on Wayland (QT_QPA_PLATFORM=wayland, no DISPLAY) it opens the movie through the Open
#   dialog, plays it (the picture changes), covers the output in full size, and ends on Escape
#   with exit code 0.
# Both show the tool-tip of a button below it.
# Usage: wayland_desktop.sh PLAYER MOVIE
# Exit code 77 (skipped): Weston with XWayland is not installed or cannot start on this machine.
set -u
player=$1
movie=$(readlink -f "$2")
for tool in weston Xwayland; do
  if ! command -v "$tool" >/dev/null; then
    echo "skipped: $tool is not installed"
    exit 77
  fi
done
for tool in xvfb-run xdotool xwininfo import compare; do
  if ! command -v "$tool" >/dev/null; then
    echo "FAIL: $tool is not installed (scripts/install-deps.sh test)"
    exit 1
  fi
done
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/wayland_desktop.XXXXXX")
trap 'rm -rf "$work"' EXIT

cat >"$work/inner.sh" <<'INNER'
set -u
if ! . "$ROOT/tests/fixtures/weston_session.sh"; then
  echo "skipped: the compositor cannot start here"
  exit 77
fi
failures=0
ox=0 oy=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# waitFor SECONDS COMMAND...: retries the command every 0.2 s until it succeeds.
waitFor() {
  local tries=$(($1 * 5))
  shift
  for _ in $(seq $tries); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.2
  done
  return 1
}
xWindow() { DISPLAY=$XWAYLAND_DISPLAY xdotool search --onlyvisible --name "$1" | head -1 | grep .; }
xGeometry() {
  local id
  id=$(xWindow '^Tovalinder$') || return 1
  DISPLAY=$XWAYLAND_DISPLAY xwininfo -id "$id" | awk '
    /Absolute upper-left X/ {x=$4} /Absolute upper-left Y/ {y=$4} /Width:/ {w=$2}
    /Height:/ {h=$2} END {print x, y, w, h}'
}
normalLayoutShown() { [ "$(xGeometry)" = "136 54 368 373" ]; }
normalSizeShown() { [ "$(xGeometry | cut -d' ' -f3-)" = "368 373" ]; }
shot() { import -window root "$WORK/$1.png"; }
# Something other than the desktop's background is on the output.
somethingShown() {
  shot probe
  [ "$(convert "$WORK/probe.png" -fuzz 2% -fill black -opaque '#204060' -fill white +opaque black \
    -format '%[fx:mean>0.01]' info:)" = 1 ]
}
nothingShown() { ! somethingShown; }
# Box (x y width height) of what is not the desktop's background on a screenshot: the windows
# shown, without the pointer, which rests in the bottom right corner outside the shaved edge.
shownBox() {
  shot "$1"
  convert "$WORK/$1.png" -shave 3x3 -bordercolor '#204060' -border 1 -fuzz 2% -trim \
    -format '%X %Y %w %h' info: | tr -d '+' | awk '{print $1 + 2, $2 + 2, $3, $4}'
}
# The idle window, as wide as the control panel (368), is shown, not the narrower restart notice.
nativeIdleShown() { [ "$(shownBox idle | cut -d' ' -f3)" = 368 ]; }
# The picture area of the normal layout changes between two screenshots.
pictureMoves() {
  shot a; sleep 0.5; shot b
  local crop="352x288+$((ox + 8))+$((oy + 78))"
  local changed
  changed=$(compare -metric AE -fuzz 5% "$WORK/a.png[$crop]" "$WORK/b.png[$crop]" null: 2>&1)
  [ "${changed%% *}" -gt 1000 ] 2>/dev/null
}
# The tool-tip of "Power off" stands 4 pixels below the button, aligned with its left edge: its
# white background fills most of the area where its text begins. Weston composites a tool-tip that
# XWayland maps only at its next repaint, which a move of the pointer brings: the pointer moves one
# pixel, still on the button, before the screenshot.
tooltipBesideButton() {
  xdotool mousemove $((ox + 340)) $((oy + 45))
  sleep 1.5
  xdotool mousemove $((ox + 341)) $((oy + 45))
  sleep 0.3
  shot tooltip
  xdotool mousemove 639 479
  [ "$(convert "$WORK/tooltip.png" -crop "30x10+$((ox + 333))+$((oy + 60))" -fuzz 10% \
    -fill black +opaque white -format '%[fx:mean>0.4]' info:)" = 1 ]
}
# Nothing of the desktop's background is left on the output.
outputCovered() {
  shot covered
  [ "$(convert "$WORK/covered.png" -fuzz 2% -fill black +opaque '#204060' \
    -format '%[fx:mean<0.001]' info:)" = 1 ]
}
start() {
  prefix=$(mktemp -d "${TMPDIR:-/tmp}/wayland_prefix.XXXXXX")
  env TOVALINDER_PREFIX="$prefix" TOVALINDER_AUDIO=null XDG_RUNTIME_DIR="$WESTON_RUNTIME_DIR" \
    WAYLAND_DISPLAY="$WESTON_SOCKET" "$@" "$PLAYER" &
  pid=$!
}
# The process ended (it stays a zombie until waited for).
exited() { ! kill -0 "$1" || ps -o stat= -p "$1" | grep -q '^Z'; }
# Weston does not always give the keyboard back to the main window when a dialog closes; a right
# click, which the player ignores, gives it back as the user would.
focusMain() { xdotool mousemove $((ox + 180)) $((oy + 200)) click 3 mousemove 639 479; }
# finish NAME ATTEMPTS: Escape ends the player with exit code 0. Weston's X window manager can
# leave a closed dialog holding the keyboard for a while, so the X client gets more attempts.
finish() {
  local name=$1 attempts=$2 code=none
  for _ in $(seq "$attempts"); do
    focusMain
    xdotool key Escape
    if waitFor 10 exited "$pid"; then
      wait "$pid"
      code=$?
      break
    fi
  done
  if [ "$code" = none ]; then
    kill "$pid"
    wait "$pid"
  fi
  [ "$code" = 0 ] || fail "$name: exit code after Escape is $code"
  rm -rf "$prefix"
}
openMovie() {
  focusMain
  xdotool key ctrl+o
  sleep 2
  xdotool type --delay 20 "$MOVIE"
  xdotool key Return
}

# As an X client of XWayland.
xdotool mousemove 639 479
start env -u QT_QPA_PLATFORM XDG_SESSION_TYPE=wayland DISPLAY="$XWAYLAND_DISPLAY"
# The first start with a fresh prefix shows the restart notice.
if waitFor 30 xWindow '^Wraning$'; then
  # The compositor gives the new window the keyboard a moment after it is shown.
  sleep 1
  xdotool key Return
  if waitFor 30 xWindow '^Tovalinder$'; then
    sleep 1
    read -r x y w h < <(xGeometry)
    ox=$x oy=$y
    tooltipBesideButton || fail "xcb: no tool-tip below Power off"
    [ "$x $y" = "$(((640 - w) / 2)) $(((480 - h) / 2))" ] ||
      fail "xcb: idle window $x,$y ${w}x$h is not centred on the 640 x 480 output"
    openMovie
    waitFor 30 normalLayoutShown
    geometry=$(xGeometry)
    [ "$geometry" = "136 54 368 373" ] ||
      fail "xcb: normal layout of the 352 x 288 movie is $geometry, not 136 54 368 373"
    read -r ox oy _ < <(xGeometry)
    waitFor 30 pictureMoves || fail "xcb: the movie does not play"
    # The compositor's window manager does not move a mapped window: full size is its full screen.
    # Leaving it, Weston puts the window back where it chooses (the corner of its frame), so only
    # the size of the normal layout is checked.
    focusMain
    xdotool key F4
    waitFor 10 outputCovered || fail "xcb: full size does not cover the output"
    xdotool key F4
    waitFor 10 normalSizeShown || fail "xcb: F4 again does not give the normal layout's size back"
  else
    fail "xcb: no main window on XWayland after the notice"
  fi
else
  fail "xcb: the player did not come up as an X client of XWayland"
fi
finish xcb 3

# Natively on Wayland, once the X client's window has gone from the output.
xdotool mousemove 639 479
waitFor 10 nothingShown || fail "wayland: the output is not clear before the start"
start env -u DISPLAY QT_QPA_PLATFORM=wayland
# The restart notice first.
if waitFor 30 somethingShown; then
  sleep 1
  xdotool key Return
  waitFor 10 nativeIdleShown || fail "wayland: no idle window after the notice"
  read -r ox oy _ < <(shownBox idle)
  tooltipBesideButton || fail "wayland: no tool-tip below Power off"
  openMovie
  waitFor 30 pictureMoves || fail "wayland: the movie does not play"
  focusMain
  xdotool key F4
  waitFor 10 outputCovered || fail "wayland: full size does not cover the output"
  xdotool key F4
  [ -n "$(DISPLAY=$XWAYLAND_DISPLAY xdotool search --name '^Tovalinder$')" ] &&
    fail "wayland: the player is an X client"
else
  fail "wayland: nothing shown on the output"
fi
finish wayland 1

westonStop
exit $((failures > 0))
INNER

ROOT="$root" WORK="$work" PLAYER="$player" MOVIE="$movie" \
  xvfb-run -a -s "-screen 0 640x480x24" bash "$work/inner.sh" 2>&1 |
  grep -v -E "listenfd|-listen|glamor|xkbcomp|keycode|X11 cannot|not fatal"
exit "${PIPESTATUS[0]}"
