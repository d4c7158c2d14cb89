#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, a build under AddressSanitizer
# and UndefinedBehaviorSanitizer, a short run of each fuzz target, and the Windows build
# tested under Wine. GUI tests run under Xvfb when there is no display.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vorda_install_missing_packages

jobs=$(nproc)

# Runs a command under a virtual X server when there is no display.
with_display() {
  if [ -n "${DISPLAY:-}" ]; then
    "$@"
  else
    xvfb-run -a -s '-screen 0 1024x768x24 -noreset' "$@"
  fi
}

passed=0
build_and_test() {
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  with_display ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$dir/ctest.log"
  local total
  total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log")
  passed=$((passed + ${total:-0}))
}

echo "== build and test"
build_and_test build -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build_and_test build-asan -DCMAKE_BUILD_TYPE=Debug -DVORDA_SANITIZE=ON -DVORDA_BENCH=OFF

echo "== fuzz each target briefly"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVORDA_FUZZ=ON -DVORDA_TESTS=OFF \
  -DVORDA_GUI=OFF -DVORDA_BENCH=OFF > /dev/null
cmake --build build-fuzz -j "$jobs"
scripts/run-fuzzers.sh build-fuzz "${VORDA_FUZZ_SECONDS:-20}"

echo "== the Windows build, tested under Wine"
scripts/test-windows.sh | tee build-win-test.log
total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' build-win-test.log)
passed=$((passed + ${total:-0}))

echo "== every stage passed"
echo "total: $passed passed, 0 failed"
