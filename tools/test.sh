#!/usr/bin/env bash
# Builds both targets and runs every test: unit tests, the command-line
# cases against the Linux converter, the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, the DOS program in DOSBox and DOSBox-X, and
# the fuzz harnesses (tools/fuzz.sh: their corpus, then a minute each side
# by side).
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh
jobs=${VUEPAK_JOBS:-$(nproc)}

cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release
cmake --build build/release -j"$jobs"
cmake -S . -B build/sanitize -DCMAKE_BUILD_TYPE=Debug -DVUEPAK_SANITIZE=ON -DVUEPAK_DOSBOX_TESTS=OFF
cmake --build build/sanitize -j"$jobs"

status=0
echo "== decoder benchmarks, quick pass (figures only)"
tools/bench.sh --quick || status=1
echo "== sanitizer build: unit, command-line and viewer tests"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" || status=1
echo "== release build: unit, command-line, viewer, DOSBox and DOSBox-X tests"
ctest --test-dir build/release --output-on-failure -j"$jobs" || status=1
echo "== fuzz harnesses: corpus and regression inputs, then 60 s each"
tools/fuzz.sh --ci --time 60 || status=1
exit $status
