#!/usr/bin/env bash
# The installed tree of `cmake --install`: launcher, packaged program, desktop file, metainfo,
# icons, MIME package and man page, checked with the desktop's own validators; the launcher
# answers --version without a display and, with no display at all, says so and exits with 1.
# Usage: check_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/tovalinder-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
fail() { echo "FAIL: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$prefix" >/dev/null

for f in bin/tovalinder lib/tovalinder/toval32.exe share/applications/tovalinder.desktop \
    share/metainfo/org.tovalinder.tovalinder.metainfo.xml share/mime/packages/tovalinder.xml \
    share/man/man1/tovalinder.1 share/icons/hicolor/scalable/apps/tovalinder.svg; do
  [ -e "$prefix/$f" ] || fail "$f is not installed"
done
[ "$(readlink -f "$prefix/bin/tovalinder")" = "$(readlink -f "$prefix/lib/tovalinder/toval32.exe")" ] \
  || fail "bin/tovalinder does not run the packaged program"
[ -x "$prefix/lib/tovalinder/toval32.exe" ] || fail "toval32.exe is not executable"
if [ -e "$build/bin/tovalinder-cut" ]; then
  [ -x "$prefix/bin/tovalinder-cut" ] || fail "tovalinder-cut is not installed"
fi

# Each PNG has the size its directory names (width and height from the IHDR chunk).
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/tovalinder.png
  [ -f "$png" ] || fail "no ${size}px icon"
  read -r w0 w1 w2 w3 h0 h1 h2 h3 < <(od -An -tu1 -j16 -N8 "$png")
  [ $(( (w0 << 24) | (w1 << 16) | (w2 << 8) | w3 )) -eq "$size" ] || fail "${size}px icon width"
  [ $(( (h0 << 24) | (h1 << 16) | (h2 << 8) | h3 )) -eq "$size" ] || fail "${size}px icon height"
done

desktop-file-validate "$prefix/share/applications/tovalinder.desktop" \
  || fail "desktop-file-validate"
grep -q '^Exec=tovalinder %F$' "$prefix/share/applications/tovalinder.desktop" || fail "Exec line"
grep -q '^StartupWMClass=tovalinder$' "$prefix/share/applications/tovalinder.desktop" \
  || fail "StartupWMClass"
grep -q '^MimeType=.*video/mpeg;.*video/x-vcd-track;' "$prefix/share/applications/tovalinder.desktop" \
  || fail "MimeType"
appstreamcli validate --no-net "$prefix/share/metainfo/org.tovalinder.tovalinder.metainfo.xml" \
  >/dev/null || fail "appstreamcli validate"
grep -q 'type="video/x-vcd-track"' "$prefix/share/mime/packages/tovalinder.xml" || fail "MIME type"
# The man page renders without warnings and lists the command line and the hot keys.
man_text=$(MANWIDTH=80 man -l "$prefix/share/man/man1/tovalinder.1" 2>"$work/man.err")
[ ! -s "$work/man.err" ] || fail "man page: $(cat "$work/man.err")"
for word in /d '/?' --help --version F1 F2 F3 F4 F5 Ctrl+F5 F6 F7 F8 Ctrl+F8 F9 F12 Ctrl+N \
    Ctrl+B 'Page Down' 'Page Up' Alt+1 Alt+0 Ctrl+1 Space Ctrl+P Pause Home End Up Down Right \
    Left Insert Delete 'Numpad +' Tab Ctrl+O Ctrl+V Ctrl+D Escape; do
  grep -qF -- "$word" <<<"$man_text" || fail "man page lacks $word"
done

# --version and --help need no display; without one the program explains and exits with 1.
version=$(env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/tovalinder" --version)
[ "$version" = "tovalinder 1.72" ] || fail "--version printed '$version'"
env -u DISPLAY -u WAYLAND_DISPLAY "$prefix/bin/tovalinder" --help | grep -q '^Usage: tovalinder' \
  || fail "--help"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TOVALINDER_PREFIX="$work/machine" \
  XDG_RUNTIME_DIR="$work" "$prefix/bin/tovalinder" >"$work/out" 2>"$work/err"
code=$?
set -e
[ $code -eq 1 ] || fail "no display: exit code $code"
grep -qx 'no X11 or Wayland display: set DISPLAY, or run under xvfb-run' "$work/err" \
  || fail "no display: stderr was: $(cat "$work/err")"
[ ! -s "$work/out" ] || fail "no display: stdout was not empty"
echo "install tree ok"
