#!/usr/bin/env bash
# The benchmarks, figures only (none is a pass/fail test):
#   - Linux: vuepak_bench, the decoder beside giflib and (when ../shared/wuffs
#     is there at configure time) wuffs, pinned to one CPU: still pictures,
#     then animations (those given and bench/pictures.py's) every frame;
#   - DOS: bench/dos_bench.py, produced programs in DOSBox at fixed cycles,
#     in emulated seconds and instructions per pixel;
#   - web page: bench/webpage_bench.py, a show's page size and the time to
#     its first picture in headless Chromium.
# Both make their photo-like pictures with ImageMagick and also time any GIF
# files or folders given.
#   - Photos: bench/photo_bench.py, the Linux converter's photo import beside
#     ImageMagick's convert -colors 256, on the photos of mate-backgrounds:
#     time, and PSNR and SSIM of the VGA view. --photos runs it alone.
#
#   tools/bench.sh [--quick] [--photos] [--build DIR] [GIF or folder ...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=build/release
quick=()
gifs=()
photos_only=0
while [ $# -gt 0 ]; do
  case "$1" in
    --quick) quick=(--quick) ;;
    --build) build="$2"; shift ;;
    --photos) photos_only=1 ;;
    *) gifs+=("$(realpath "$1")") ;;
  esac
  shift
done
status=0
if [ -x "$build/bench/photo_metrics" ] && [ -x "$build/vuepak" ]; then
  echo "== Photo import beside ImageMagick"
  rounds=3
  [ ${#quick[@]} -gt 0 ] && rounds=1
  python3 bench/photo_bench.py --converter "$build/vuepak" --metrics "$build/bench/photo_metrics" \
    --rounds $rounds || status=1
else
  echo "== Photo import: $build/vuepak or $build/bench/photo_metrics is not built"
fi
[ $photos_only -eq 1 ] && exit $status
if [ -x "$build/bench/vuepak_bench" ]; then
  echo "== Linux decoder benchmark"
  rounds=15
  [ ${#quick[@]} -gt 0 ] && rounds=5
  "$build/bench/vuepak_bench" --rounds=$rounds "${quick[@]}" "${gifs[@]}" || status=1
else
  echo "== Linux decoder benchmark: $build/bench/vuepak_bench is not built"
fi
if [ -f "$build/VUEPAK.EXE" ]; then
  echo "== DOS program in DOSBox"
  PYTHONPATH=tests python3 bench/dos_bench.py --build "$build" "${quick[@]}" "${gifs[@]}" || status=1
else
  echo "== DOS program: $build/VUEPAK.EXE is not built"
fi
if [ -x "$build/vuepak" ] && [ -d "$build/webpage" ]; then
  echo "== Web page in headless Chromium"
  runs=7
  [ ${#quick[@]} -gt 0 ] && runs=3
  PYTHONPATH=tests python3 bench/webpage_bench.py --build "$build" --runs $runs || status=1
else
  echo "== Web page: $build/vuepak or $build/webpage is not built"
fi
exit $status
