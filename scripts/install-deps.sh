#!/usr/bin/env bash
# Installs every Debian package that building, running and testing the player needs.
# Idempotent: does nothing (and needs no network) when all packages are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libgl-dev
  libmpv-dev libsqlite3-dev sqlite3 libjpeg62-turbo-dev zlib1g-dev
  libavcodec-dev libavutil-dev
  googletest libgtest-dev libgmock-dev
  ffmpeg vcdimager mpv
  xvfb xauth x11-utils imagemagick xdotool
  clang libclang-rt-14-dev
  fonts-dejavu-core
)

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
