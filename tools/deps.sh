#!/usr/bin/env bash
# Installs the Debian packages that the build, the tests and tools/format.sh
# use, when missing, the DOSBox-X of the tests (tests/dosboxx), which is also
# the emulator that web pages carry, and the browser driver of the web
# page's tests (tests/webpage).
set -euo pipefail
cd "$(dirname "$0")/.."
packages=(cmake g++ make python3 libgtest-dev libgmock-dev libbenchmark-dev libgif-dev
          libpng-dev libsdl2-dev dosbox xvfb xdotool x11-utils imagemagick gifsicle
          clang libclang-rt-14-dev clang-format pkg-config strace pyflakes3
          libimagequant-dev libjpeg62-turbo-dev libwebp-dev libstb-dev zlib1g-dev mate-backgrounds
          chromium)
# The photo import of the Linux converter reads PNG, JPEG, WebP and BMP
# (libpng, libjpeg-turbo, libwebp, stb_image) and picks its colours with
# libimagequant; its tests and benchmark take real photos from
# mate-backgrounds (/usr/share/backgrounds/mate/nature). The web page's
# tests drive Debian's chromium.
# clang-14 only recommends libclang-rt-14-dev, which holds libFuzzer and the
# sanitizer runtimes (-fsanitize=fuzzer,address,undefined).
# pyflakes3 checks the Python scripts (tools/lint.sh, the test style.scripts).
missing=()
for p in "${packages[@]}"; do
  dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q "${missing[@]}"
fi

# Node and npm from Debian unless some node is there already; then DOSBox-X,
# the npm package emulators at the version tests/dosboxx/package-lock.json
# pins, into tests/dosboxx/node_modules (not part of the repository).
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  echo "Installing: nodejs npm"
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get -o DPkg::Lock::Timeout=600 update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q nodejs npm
fi
want=$(node -p 'require("./tests/dosboxx/package-lock.json").packages["node_modules/emulators"].version')
have=$(node -p 'require("./tests/dosboxx/node_modules/emulators/package.json").version' 2>/dev/null || true)
if [ "$have" != "$want" ]; then
  echo "Installing: emulators $want (npm, into tests/dosboxx)"
  (cd tests/dosboxx && npm ci --no-audit --no-fund --loglevel=error)
fi

# puppeteer-core at the version tests/webpage/package-lock.json pins, into
# tests/webpage/node_modules: it drives Debian's chromium and never
# downloads a browser of its own.
want=$(node -p 'require("./tests/webpage/package-lock.json").packages["node_modules/puppeteer-core"].version')
have=$(node -p 'require("./tests/webpage/node_modules/puppeteer-core/package.json").version' 2>/dev/null || true)
if [ "$have" != "$want" ]; then
  echo "Installing: puppeteer-core $want (npm, into tests/webpage)"
  (cd tests/webpage && npm ci --no-audit --no-fund --loglevel=error)
fi
