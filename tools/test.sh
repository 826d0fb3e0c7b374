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
summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
echo "== decoder benchmarks, quick pass (figures only)"
tools/bench.sh --quick || status=1
echo "== sanitizer build: unit, command-line and viewer tests"
ctest --test-dir build/sanitize --output-on-failure -j"$jobs" | tee -a "$summary" || status=1
echo "== release build: unit, command-line, viewer, DOSBox and DOSBox-X tests"
ctest --test-dir build/release --output-on-failure -j"$jobs" | tee -a "$summary" || status=1
echo "== fuzz harnesses: corpus and regression inputs, then 60 s each"
fuzz=passed
tools/fuzz.sh --ci --time 60 || { status=1; fuzz=failed; }

# One closing line for both ctest runs and the fuzz stage (one test).
read -r passed failed < <(awk '/tests passed, [0-9]+ tests failed out of/ {
    failed += $4; passed += $NF - $4 } END { print passed + 0, failed + 0 }' "$summary")
if [ $fuzz = passed ]; then passed=$((passed + 1)); else failed=$((failed + 1)); fi
echo
echo "all: $passed passed, $failed failed"
[ "$failed" -eq 0 ] || status=1
exit $status
