#!/usr/bin/env bash
# The installed launcher as a desktop user meets it, under Xvfb on a private session bus with a
# stand-in screen saver service:
#  - started with a movie path it plays it; the X class is "tovalinder"; the packaged program
#    installed its driver; the first-run work directory is the user's videos directory;
#  - the screen saver is inhibited while the movie plays and released when it stops and at exit;
#  - a second launch with a file:// URI hands the file over and exits 0, the first plays it;
#  - with the work directory gone, F12 and F2 say so in a box and the program keeps running; the
#    recorded clips are kept, and once the directory is back F12 writes them.
# Screenshots are left in BUILD_DIR/screenshots/desktop_session for a look.
# Usage: check_desktop_session.sh BUILD_DIR FAKE_SCREENSAVER MAKE_MEDIA_SCRIPT
set -euo pipefail
build=$1
export FAKE_SCREENSAVER=$2
media=$build/media
"$3" "$media" >/dev/null
work=$(mktemp -d "${TMPDIR:-/tmp}/tovalinder-session.XXXXXX")
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/install" >/dev/null
export WORK=$work MEDIA=$media SHOTS=$build/screenshots/desktop_session
mkdir -p "$SHOTS"

cat >"$work/inner.sh" <<'INNER'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; import -window root "$SHOTS/failure.png" || true; exit 1; }
# Whatever way this ends, no player or stand-in service outlives it.
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT
player=$WORK/install/bin/tovalinder
export HOME=$WORK/home TOVALINDER_PREFIX=$WORK/machine TOVALINDER_AUDIO=null
export XDG_RUNTIME_DIR=$WORK/run XDG_CONFIG_HOME=$WORK/home/.config
unset QT_QPA_PLATFORM XDG_VIDEOS_DIR
mkdir -p "$HOME/Movies here" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
printf 'XDG_VIDEOS_DIR="$HOME/Movies here"\n' >"$XDG_CONFIG_HOME/user-dirs.dirs"
videos="$HOME/Movies here"

# Waits (up to a minute) until the condition command succeeds.
until_true() {
  local i
  for i in $(seq 600); do
    if "$@"; then return 0; fi
    sleep 0.1
  done
  return 1
}
has_open() { ls -l "/proc/$1/fd" 2>/dev/null | grep -qF "$2"; }
window_named() { xdotool search --name "^$1\$" >/dev/null 2>&1; }
log_has() { grep -qx "$1" "$WORK/saver.log"; }
# Presses Return until the box of that title has gone (the first press may come before it has
# the focus).
close_box() {
  local i
  for i in $(seq 60); do
    window_named "$1" || return 0
    xdotool key Return
    sleep 0.5
  done
  return 1
}
log_count() { grep -cx "$1" "$WORK/saver.log" || true; }

"$FAKE_SCREENSAVER" >"$WORK/saver.log" &
saver=$!
until_true log_has ready || fail "the stand-in screen saver did not start"

cd "$MEDIA"
"$player" pal_vcd_open.mpg &
pid=$!
# A fresh machine registers the decoder device and says so once.
until_true window_named Wraning || fail "no first-run notice"
close_box Wraning || fail "the first-run notice did not close"
until_true has_open $pid pal_vcd_open.mpg || fail "the movie named on the command line was not opened"
until_true log_has "Inhibit tovalinder 41" || fail "the screen saver was not inhibited while playing"
sleep 1
import -window root "$SHOTS/playing.png"
[ -f "$TOVALINDER_PREFIX/drive_c/windows/system/qxtesk.dll" ] \
  || fail "the packaged program did not install its driver"
main=$(xdotool search --class '^tovalinder$' | head -n1)
xprop -id "$main" WM_CLASS | grep -qF '"tovalinder", "tovalinder"' || fail "X class"
wd=$(sqlite3 "$TOVALINDER_PREFIX/registry.sqlite3" \
  "select value from reg_view where value_name = 'WD'")
expected="Z:$(printf '%s' "$videos" | tr / '\\')\\"
[ "$wd" = "$expected" ] || fail "first-run WD is '$wd', not '$expected'"

# Space stops: the inhibition goes; Space again plays: it comes back.
xdotool key space
until_true log_has "UnInhibit 41" || fail "stopping did not release the screen saver"
xdotool key space
until_true log_has "Inhibit tovalinder 42" || fail "playing again did not inhibit"

# A second launch hands its file over, exits 0, and the first instance plays it.
timeout 30 "$player" "file://$MEDIA/ntsc_vcd_closed.mpg" || fail "second launch: exit code $?"
until_true has_open $pid ntsc_vcd_closed.mpg || fail "the handed-over file was not opened"
sleep 1.5
import -window root "$SHOTS/handed_over.png"
kill -0 $pid || fail "the first instance ended"
# Without a file a later launch only raises the running window.
timeout 30 "$player" || fail "launch without a file: exit code $?"
kill -0 $pid || fail "the first instance ended after a launch without a file"
has_open $pid ntsc_vcd_closed.mpg || fail "a launch without a file changed the medium"
xdotool key Escape
wait $pid || fail "exit code $? after Escape"
[ "$(log_count 'UnInhibit 4[0-9]')" -ge 2 ] || fail "the exit did not release the screen saver"
! ls "$XDG_RUNTIME_DIR"/tovalinder-*.socket >/dev/null 2>&1 || fail "the socket was left behind"

# The work directory goes away between runs: outputs fail in words, nothing is lost.
rmdir "$videos"
"$player" "$MEDIA/pal_vcd_open.mpg" &
pid=$!
until_true has_open $pid pal_vcd_open.mpg || fail "second run: the movie was not opened"
sleep 1
xdotool key F9; sleep 2; xdotool key F9
xdotool key F12
until_true window_named "Cut MPG stream to disk" || fail "no cut announcement"
close_box "Cut MPG stream to disk" || fail "the announcement did not close"
until_true window_named "Work Directory" || fail "F12: no message about the work directory"
import -window root "$SHOTS/cut_failed.png"
close_box "Work Directory" || fail "the message did not close"
xdotool key F2
until_true window_named "Work Directory" || fail "F2: no message about the work directory"
import -window root "$SHOTS/capture_failed.png"
close_box "Work Directory" || fail "the message did not close"
kill -0 $pid || fail "the player ended after the failures"
mkdir "$videos"
sleep 0.5
xdotool key F12
until_true window_named "Cut MPG stream to disk" || fail "the kept clip was not offered again"
close_box "Cut MPG stream to disk" || fail "the announcement did not close"
clip_written() { ls "$videos"/*.mpg >/dev/null 2>&1 && ! window_named "Cut MPG stream to disk"; }
until_true clip_written || fail "no clip file in the work directory"
sleep 2
clip=$(ls "$videos"/*.mpg | head -n1)
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$clip") \
  || fail "the clip written is not a readable stream"
awk -v d="$duration" 'BEGIN { exit !(d > 0.5) }' || fail "the clip lasts only '$duration' s"
xdotool key Escape
wait $pid || fail "exit code $? after Escape"
kill $saver
echo "desktop session ok"
INNER

dbus-run-session -- xvfb-run -a -s "-screen 0 640x480x24" bash "$work/inner.sh"
