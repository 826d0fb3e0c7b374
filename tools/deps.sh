#!/usr/bin/env bash
# Installs the Debian packages that the build and the tests use, when missing.
set -euo pipefail
packages=(cmake g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev libgif-dev
          libpng-dev dosbox xvfb xdotool x11-utils imagemagick gifsicle
          clang libclang-rt-14-dev)
# clang-14 only recommends libclang-rt-14-dev, which holds libFuzzer and the
# sanitizer runtimes (-fsanitize=fuzzer,address,undefined).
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
