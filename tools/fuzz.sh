#!/usr/bin/env bash
# Builds the fuzz harnesses with clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer (build/fuzz) and runs them side by side.
#
#   tools/fuzz.sh [--time SECONDS] [--ci] [--build DIR] [HARNESS...]
#
# HARNESS: decode, viewer, listfile, photo (default: all four).
# Each harness first runs over its seed corpus and its regression inputs
# (tests/fuzz/regressions/HARNESS), then fuzzes for SECONDS (default 60)
# from the corpus it has built up in build/fuzz/corpus/HARNESS. With --ci
# the timed run starts from the seeds alone in a fresh folder, so that every
# CI run is alike. Whatever a run finds (a crash, a sanitizer report, a
# leak, a time-out, running out of memory) is kept in
# build/fuzz/findings/HARNESS and makes the script fail; add it to
# tests/fuzz/regressions/HARNESS so that the unit tests run it from then on.
# Inputs slower than 10 s are listed as slow units without failing.
# The GIF suite in ../shared/gif-suite, when present, joins the decode seeds.
# --build DIR builds and keeps everything in DIR instead of build/fuzz (a
# long campaign in the background and CI runs meanwhile keep apart).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=60
ci=0
build=build/fuzz
harnesses=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --ci) ci=1; shift ;;
    --build) build="$2"; shift 2 ;;
    decode|viewer|listfile|photo) harnesses+=("$1"); shift ;;
    *) echo "usage: tools/fuzz.sh [--time SECONDS] [--ci] [--build DIR] [decode|viewer|listfile|photo ...]" >&2; exit 2 ;;
  esac
done
[ ${#harnesses[@]} -gt 0 ] || harnesses=(decode viewer listfile photo)

for tool in clang clang++; do
  command -v $tool >/dev/null || { echo "fuzz: $tool is missing (tools/deps.sh installs it)" >&2; exit 1; }
done

CC=clang CXX=clang++ cmake -S . -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVUEPAK_FUZZ=ON -DVUEPAK_TESTS=OFF >/dev/null
targets=()
for h in "${harnesses[@]}"; do targets+=("fuzz_$h"); done
cmake --build $build -j4 --target fuzz_make_corpus "${targets[@]}" >/dev/null

bin=$build/tests/fuzz
seeds=$build/seeds
rm -rf "$seeds"
suite=../shared/gif-suite
if [ -d "$suite" ]; then
  $bin/fuzz_make_corpus "$seeds" "$suite"
else
  echo "fuzz: no GIF suite at $suite (relative to $root); decode seeds are the project's own only"
  $bin/fuzz_make_corpus "$seeds"
fi

declare -A max_len=([decode]=4096 [viewer]=2048 [listfile]=1024 [photo]=8192)
# A run of one input that takes longer than this is a finding.
timeout_s=30

run_one() {
  local h=$1 log=$2
  local findings=$build/findings/$h
  mkdir -p "$findings"
  local flags=(-timeout=$timeout_s -rss_limit_mb=2560 -max_len=${max_len[$h]} -report_slow_units=10
               -print_final_stats=1 -artifact_prefix="$findings/")
  # The seeds and regression inputs, each once.
  $bin/fuzz_$h "${flags[@]}" -runs=0 "$seeds/$h" tests/fuzz/regressions/$h >"$log" 2>&1 || return 1
  local corpus
  if [ $ci -eq 1 ]; then
    corpus=$(mktemp -d "${TMPDIR:-/tmp}/vuepak-fuzz-corpus-XXXXXX")
  else
    corpus=$build/corpus/$h
    mkdir -p "$corpus"
  fi
  local status=0
  $bin/fuzz_$h "${flags[@]}" -max_total_time="$seconds" "$corpus" "$seeds/$h" \
    >>"$log" 2>&1 || status=1
  [ $ci -eq 1 ] && rm -rf "$corpus"
  return $status
}

rm -rf $build/findings $build/logs
mkdir -p $build/logs
revision=$(git rev-parse --short HEAD 2>/dev/null || echo "an unknown revision")
git diff --quiet HEAD 2>/dev/null || revision="$revision (with changes)"
echo "fuzz: ${harnesses[*]} for $seconds s each, side by side, at $revision"
pids=()
for h in "${harnesses[@]}"; do
  run_one "$h" "$build/logs/$h.log" &
  pids+=($!)
done

failed=0
for i in "${!harnesses[@]}"; do
  h=${harnesses[$i]}
  status=0
  wait "${pids[$i]}" || status=1
  log=$build/logs/$h.log
  found=$(find "$build/findings/$h" -type f ! -name 'slow-unit-*' | sort)
  slow=$(find "$build/findings/$h" -type f -name 'slow-unit-*' | wc -l)
  done_line=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -1 || true)
  runs=$(grep -E '^stat::number_of_executed_units' "$log" | tail -1 | awk '{print $2}' || true)
  speed=$(grep -E '^stat::average_exec_per_sec' "$log" | tail -1 | awk '{print $2}' || true)
  slowest=$(grep -E 'Slowest unit' "$log" | tail -1 || true)
  echo "== $h: ${runs:-?} runs, ${speed:-?} exec/s; ${done_line:-no final line}"
  [ -n "$slowest" ] && echo "   $slowest; slow units kept: $slow"
  if [ $status -ne 0 ] || [ -n "$found" ]; then
    failed=1
    echo "   FINDINGS (log: $log):"
    for f in $found; do echo "     $f"; done
    grep -E 'ERROR|SUMMARY|runtime error|Test unit written' "$log" | head -20 | sed 's/^/     /'
  fi
done
exit $failed
