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

# A skipped test passes in ctest's count, so the run would look whole without it. A test
# may skip only where it is named here: the stage (linux, asan, windows; "ordinary user"
# for the Linux stages when test.sh does not run as root), the test, and why.
allowed_skips=(
  "asan|InstallerRunTest.WithoutProcTheInstallerFindsItselfByItsStartName|the sanitizers' runtime cannot start a program without /proc; the plain build runs it"
  "windows|LifecycleTest.LinksPlantedInTheFolderAreRemovedAsLinksAndNeverFollowed|Wine makes no symbolic links"
  "windows|LifecycleTest.ALinkToTheRootIsTheRoot|Wine makes no symbolic links"
  "windows|LifecycleTest.AnInstallationThroughAVersionLinkIsKnownByEitherName|Wine makes no symbolic links"
  "windows|PlantedTarget.OurOwnFileIsWrittenInPlace|Wine gives a new file the user as owner while the token names a group: no file counts as this run's own"
  "windows|LogFile.AnEarlierLogOfOursIsEmptied|Wine gives a new file the user as owner while the token names a group: no file counts as this run's own"
  "ordinary user|InterruptedRunTest.AProcessLimitThatForbidsTheThreadStillInstalls|only root can start the installer as another user"
  "ordinary user|InstallerRunTest.WithoutProcTheInstallerFindsItselfByItsStartName|only root may unmount /proc in a namespace of its own"
  "ordinary user|InstallerRunTest.ASmallFileSystemUnderTheTargetEndsWithStatus4|only root may mount a file system in a namespace of its own"
)
# check_skips STAGE LOG: fails, naming them, when LOG (ctest's output) lists a test that did
# not run and that STAGE may not skip.
check_skips() {
  local stage=$1 log=$2 name entry allowed unexpected=0
  while IFS= read -r name; do
    allowed=no
    for entry in "${allowed_skips[@]}"; do
      case "$entry" in
        "$stage|$name|"*) allowed=yes ;;
        "ordinary user|$name|"*) [ "$stage" = windows ] || [ "$(id -u)" -eq 0 ] || allowed=yes ;;
      esac
    done
    if [ "$allowed" = yes ]; then
      echo "skipped, as it may be in the $stage stage: $name"
    else
      echo "SKIPPED where it must run ($stage stage): $name"
      unexpected=1
    fi
  done < <(sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (\(Skipped\|Disabled\))$/\1/p' "$log")
  return "$unexpected"
}

passed=0
build_and_test() {
  local stage=$1 dir=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@" > /dev/null
  cmake --build "$dir" -j "$jobs"
  with_display ctest --test-dir "$dir" --output-on-failure -j "$jobs" | tee "$dir/ctest.log"
  check_skips "$stage" "$dir/ctest.log"
  local total
  total=$(sed -n 's/.*tests passed, 0 tests failed out of \([0-9]*\).*/\1/p' "$dir/ctest.log")
  passed=$((passed + ${total:-0}))
}

echo "== build and test"
build_and_test linux build -DCMAKE_BUILD_TYPE=RelWithDebInfo

echo "== build and test under AddressSanitizer and UndefinedBehaviorSanitizer"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  build_and_test asan build-asan -DCMAKE_BUILD_TYPE=Debug -DVORDA_SANITIZE=ON -DVORDA_BENCH=OFF

echo "== fuzz each target briefly"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DVORDA_FUZZ=ON -DVORDA_TESTS=OFF \
  -DVORDA_GUI=OFF -DVORDA_BENCH=OFF > /dev/null
cmake --build build-fuzz -j "$jobs"
scripts/run-fuzzers.sh build-fuzz "${VORDA_FUZZ_SECONDS:-20}"

echo "== the Windows build, tested under Wine"
scripts/test-windows.sh --check-reruns
scripts/test-windows.sh | tee build-win-test.log
check_skips windows build-win-test.log
total=$(sed -n 's/^windows: \([0-9]*\) passed, 0 failed$/\1/p' build-win-test.log)
passed=$((passed + ${total:-0}))

echo "== the shipped Linux programs on Debian 11 (glibc 2.31)"
wait "$debian11_job" || { cat .cache/debian11-root.log; exit 1; }
"${as_root[@]}" tests/release/run-on-debian11.sh build "$debian11_root" | tee build/debian11.log
total=$(sed -n 's/^debian 11: \([0-9]*\) passed, 0 failed$/\1/p' build/debian11.log)
passed=$((passed + ${total:-0}))

echo "== every stage passed"
echo "total: $passed passed, 0 failed"
