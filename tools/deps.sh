#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests use, when missing.
set -euo pipefail
packages=(cmake g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev libgif-dev
          libpng-dev libsdl2-dev dosbox xvfb xdotool x11-utils imagemagick gifsicle)
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
