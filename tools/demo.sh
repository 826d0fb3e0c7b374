#!/usr/bin/env bash
# The main job: build, convert the bundled sample picture into an MS-DOS
# program, and show it.
#
#   tools/demo.sh            show it in a window (vuepak --show); without a
#                            display, save its screen as a PNG
#   tools/demo.sh --dosbox   also run the MS-DOS program in a DOSBox window
set -euo pipefail
cd "$(dirname "$0")/.."

has_display() {
  [ -n "${WAYLAND_DISPLAY:-}" ] && return 0
  [ -n "${DISPLAY:-}" ] && command -v xdpyinfo >/dev/null && timeout 5 xdpyinfo >/dev/null 2>&1
}

dosbox=no
case "${1:-}" in
  "") ;;
  --dosbox) dosbox=yes ;;
  *) echo "usage: tools/demo.sh [--dosbox]" >&2; exit 2 ;;
esac
needs_display() {
  echo "tools/demo.sh --dosbox needs a display (X11 or Wayland): DOSBox shows the program in a window." >&2
  echo "Without one, run tools/demo.sh: it saves the screen as a PNG." >&2
  exit 1
}
# Without DISPLAY or WAYLAND_DISPLAY that is plain at once; whether a
# display answers is asked once xdpyinfo is installed.
if [ $dosbox = yes ] && [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  needs_display
fi

tools/deps.sh
if [ $dosbox = yes ] && ! has_display; then
  needs_display
fi
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target vuepak vuepak_dos 2>/dev/null ||
  cmake --build build/release -j"$(nproc)"

vuepak=$PWD/build/release/vuepak
out=build/demo
rm -rf "$out" && mkdir -p "$out"
cp assets/sample.gif "$out/SAMPLE.GIF"
(cd "$out" && "$vuepak" sample)
echo

if has_display; then
  echo "Showing $out/SAMPLE.EXE (an MS-DOS program); press a key to end."
  (cd "$out" && "$vuepak" --show SAMPLE.EXE)
else
  echo "No display: saving the screen of $out/SAMPLE.EXE (an MS-DOS program) instead."
  (cd "$out" && "$vuepak" --show SAMPLE.EXE --png screens >/dev/null)
  echo "Screen: $out/screens/000.png"
fi

if [ $dosbox = yes ]; then
  cp build/release/VUEPAK.EXE "$out/VUEPAK.EXE"
  (cd "$out" && dosbox -c "mount c ." -c "c:" -c "VUEPAK SAMPLE DOSSHOW" -c "DOSSHOW" -c "exit")
fi
