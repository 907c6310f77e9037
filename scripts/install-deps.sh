#!/usr/bin/env bash
# Installs the Debian packages the player needs. Idempotent: does nothing (and needs no network)
# when all packages are present.
# Usage: install-deps.sh [build|test]
#   build  what building and running the player need (scripts/build.sh, scripts/run.sh)
#   test   that and what the tests, fuzz targets, benchmarks and screenshot scripts need (the
#          default; scripts/test.sh)
# One package per line, so that each list grows by appending lines.
set -euo pipefail

build_packages=(
  build-essential
  cmake
  ninja-build
  pkg-config
  git
  qt6-base-dev
  qt6-base-dev-tools
  libgl-dev
  libxcb1-dev
  libmpv-dev
  libsqlite3-dev
  libjpeg62-turbo-dev
  zlib1g-dev
  libavcodec-dev
  libavutil-dev
  googletest
  libgtest-dev
  libgmock-dev
  fonts-dejavu-core
  # Qt's Wayland platform plugin, for Wayland desktops without XWayland (not needed on X11).
  qt6-wayland
)

test_packages=(
  ffmpeg
  vcdimager
  mpv
  sqlite3
  xvfb
  xauth
  x11-utils
  imagemagick
  xdotool
  dbus-daemon
  desktop-file-utils
  appstream
  man-db
  clang
  libclang-rt-14-dev
  libjpeg-turbo-progs
  # Other muxers' MPEG-1 system streams for the cutter's tests, and GStreamer's MPEG-2 one.
  mjpegtools
  mencoder
  gstreamer1.0-tools
  gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good
  gstreamer1.0-plugins-bad
  # The test on a Wayland desktop: a compositor with XWayland.
  weston
  xwayland
)

packages=("${build_packages[@]}")
case "${1:-test}" in
  build) ;;
  test) packages+=("${test_packages[@]}") ;;
  *) echo "usage: $0 [build|test]" >&2; exit 2 ;;
esac

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}" >&2
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
