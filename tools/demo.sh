#!/usr/bin/env bash
# The main job: build, convert the bundled sample picture into a
# self-displaying program, and show what it displays.
#
#   tools/demo.sh            show it on the host's model of the VGA (a PNG)
#   tools/demo.sh --dosbox   also run the DOS program in a DOSBox window
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j"$(nproc)" --target vuepak vuepak_dos 2>/dev/null ||
  cmake --build build/release -j"$(nproc)"

out=build/demo
rm -rf "$out" && mkdir -p "$out/screens"
cp assets/sample.gif "$out/SAMPLE.GIF"
cp build/release/vuepak "$out/VUEPAK"
(cd "$out" && ./VUEPAK sample)
echo
echo "Running the produced program; its screen is saved when it waits for a key."
(cd "$out" && VUEPAK_KEYS=27 VUEPAK_CAPTURE_DIR=screens ./SAMPLE.EXE)
echo "Screen: $out/screens/$(ls "$out/screens" | head -1)"

if [ "${1:-}" = "--dosbox" ] && [ -f build/release/VUEPAK.EXE ]; then
  cp build/release/VUEPAK.EXE "$out/VUEPAK.EXE"
  (cd "$out" && dosbox -c "mount c ." -c "c:" -c "VUEPAK SAMPLE DOSSHOW" -c "DOSSHOW" -c "exit")
fi
