#!/usr/bin/env bash
# Builds everything and runs every test: the normal build, a build under AddressSanitizer
# and UndefinedBehaviorSanitizer, a short run of each fuzz target, the Windows build tested
# under Wine, and the shipped Linux programs run on Debian 11. GUI tests run under Xvfb when
# there is no display.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vorda_install_missing_packages

jobs=$(nproc)

# The Debian 11 root of the last stage (debootstrap, chroot: as root) is network- and
# disk-bound: it is made, when missing, in the background while the builds use the processors.
as_root=()
[ "$(id -u)" -eq 0 ] || as_root=(sudo)
debian11_root=.cache/debian11
mkdir -p .cache
setsid "${as_root[@]}" scripts/debian11-root.sh "$debian11_root" > .cache/debian11-root.log 2>&1 &
debian11_job=$!
trap 'kill -- -"$debian11_job" 2> /dev/null || true' EXIT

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

echo "== the shipped Linux programs on Debian 11 (glibc 2.31)"
wait "$debian11_job" || { cat .cache/debian11-root.log; exit 1; }
"${as_root[@]}" tests/release/run-on-debian11.sh build "$debian11_root" | tee build/debian11.log
total=$(sed -n 's/^debian 11: \([0-9]*\) passed, 0 failed$/\1/p' build/debian11.log)
passed=$((passed + ${total:-0}))

echo "== every stage passed"
echo "total: $passed passed, 0 failed"
