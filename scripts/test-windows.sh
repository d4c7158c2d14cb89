#!/usr/bin/env bash
# The Windows build, cross-compiled with mingw-w64 and tested under Wine: installs what it
# needs, packs the Windows installer with the Linux vorda-pack, builds the 64-bit programs
# and tests (build-win/) and the 32-bit programs (build-win/i686, built but not run: these
# machines cannot execute 32-bit code), then runs every test under wine64 in a fresh Wine
# prefix with a virtual desktop on a private Xvfb. Screenshots: build-win/screenshots/*.png.
set -euo pipefail
cd "$(dirname "$0")/.."

# run_tests DIR JOBS: runs the tests of the build DIR under ctest. Now and then a program
# under Wine ends at start-up with no output at all (seen once in about a thousand starts):
# such a test, and only such a test, is run once more, and named; a test that failed after
# printing anything has failed, whatever a second run would do. Ends with a line
# "windows: N passed, M failed" and fails when M is not 0.
run_tests() {
  local dir=$1 jobs=$2
  local temporary=$dir/Testing/Temporary output
  output=$(mktemp -d)
  rm -f "$temporary/LastTestsFailed.log"
  local status=0
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" --timeout 600 | tee "$output/ctest.log" ||
    status=$?
  local total
  total=$(sed -n 's/.*tests passed, [0-9]* tests failed out of \([0-9]*\)$/\1/p' "$output/ctest.log")
  # The output of one test in ctest's log: the lines between the rule after its "Output:"
  # and "<end of output>"; each test's part begins "N/M Test: NAME".
  test_output() {
    awk -v name="$1" '
      /^[0-9]+\/[0-9]+ Test: / { current = substr($0, index($0, " Test: ") + 7); next }
      current == name && $0 == "Output:" { getline; inside = 1; next }
      inside && $0 == "<end of output>" { exit }
      inside { print }' "$temporary/LastTest.log"
  }
  local -a failed=() rerun=()
  local line name pattern
  if [ -s "$temporary/LastTestsFailed.log" ]; then
    while IFS= read -r line; do
      name=${line#*:}
      if [ -z "$(test_output "$name" | tr -d '[:space:]')" ]; then
        rerun+=("$name")
      else
        failed+=("$name")
      fi
    done < "$temporary/LastTestsFailed.log"
  elif [ "$status" -ne 0 ] || [ -z "$total" ]; then
    echo "ctest failed (status $status) without naming a failed test"
    rm -rf "$output"
    return 1
  fi
  if [ "${#rerun[@]}" -gt 0 ]; then
    pattern=
    for name in "${rerun[@]}"; do
      echo "rerun, its first run printed nothing: $name"
      pattern+="${pattern:+|}$(printf '%s' "$name" | sed 's/[][\.*^$+?(){}|]/\\&/g')"
    done
    rm -f "$temporary/LastTestsFailed.log"
    ctest --test-dir "$dir" --output-on-failure --timeout 600 -R "^($pattern)\$" |
      tee "$output/rerun.log" || true
    # What failed again has failed; so has the whole rerun when it did not run each test.
    if [ -s "$temporary/LastTestsFailed.log" ]; then
      while IFS= read -r line; do failed+=("${line#*:} (also when run again)"); done \
        < "$temporary/LastTestsFailed.log"
    elif ! grep -q "tests passed, 0 tests failed out of ${#rerun[@]}\$" "$output/rerun.log"; then
      failed+=("the rerun of ${#rerun[@]} test(s)")
    fi
  fi
  rm -rf "$output"
  for name in "${failed[@]}"; do echo "FAILED: $name"; done
  echo "reruns: ${#rerun[@]}"
  echo "windows: $((total - ${#failed[@]})) passed, ${#failed[@]} failed"
  [ "${#failed[@]}" -eq 0 ]
}

# check_reruns: run_tests on made-up tests, a start-up that printed nothing among them: only
# a test that printed nothing is run again; one that printed and failed has failed, though
# it would pass a second time.
check_reruns() {
  local project
  project=$(mktemp -d)
  local marks=$project/marks
  mkdir -p "$marks"
  {
    echo 'cmake_minimum_required(VERSION 3.20)'
    echo 'project(reruns NONE)'
    echo 'enable_testing()'
    echo 'add_test(NAME Suite.Passes COMMAND sh -c "echo ok")'
    echo "add_test(NAME Suite.FailsOnce COMMAND sh -c \"[ -e $marks/loud ] && exit 0; touch $marks/loud; echo broken; exit 1\")"
    echo "add_test(NAME Suite/Silent.OnceAtStartUp/0 COMMAND sh -c \"[ -e $marks/quiet ] && echo ok && exit 0; touch $marks/quiet; exit 1\")"
    echo 'add_test(NAME Suite.SilentAlways COMMAND sh -c "exit 1")'
  } > "$project/CMakeLists.txt"
  cmake -S "$project" -B "$project/build" > /dev/null
  local result=0 said expected
  said=$(run_tests "$project/build" 2 2>&1) && result=1
  for expected in "rerun, its first run printed nothing: Suite/Silent.OnceAtStartUp/0" \
    "rerun, its first run printed nothing: Suite.SilentAlways" "FAILED: Suite.FailsOnce" \
    "FAILED: Suite.SilentAlways (also when run again)" "reruns: 2" \
    "windows: 2 passed, 2 failed"; do
    grep -qxF -- "$expected" <<< "$said" || { echo "check_reruns: missing: $expected"; result=1; }
  done
  if grep -q "FAILED: Suite/Silent.OnceAtStartUp/0" <<< "$said"; then
    echo "check_reruns: the start-up that printed nothing counted as a failure"
    result=1
  fi
  if grep -q "rerun.*Suite.FailsOnce" <<< "$said"; then
    echo "check_reruns: a test that printed was run again"
    result=1
  fi
  [ "$result" -eq 0 ] || printf '%s\n' "$said"
  rm -rf "$project"
  return "$result"
}

if [ "${1:-}" = --check-reruns ]; then
  check_reruns
  echo "the Wine stage reruns only what printed nothing"
  exit 0
fi

source scripts/deps.sh

VORDA_WINDOWS_PACKAGES=(
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix
  wine64 fonts-wine xvfb imagemagick osslsigncode openssl mscompress
)
vorda_install_missing_packages "${VORDA_WINDOWS_PACKAGES[@]}"

jobs=$(nproc)
[ "$jobs" -gt 2 ] || jobs=2
export LANG=C.UTF-8

echo "== Linux vorda-pack for packing the Windows installer"
# -O2: GCC 12 at -O3 warns falsely (-Wrestrict) inside std::string concatenation.
cmake -S . -B build-win/host -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORDA_GUI=OFF \
  -DVORDA_TESTS=OFF -DVORDA_BENCH=OFF > /dev/null
cmake --build build-win/host -j "$jobs" --target vorda-pack

echo "== Windows build (x86_64)"
cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVORDA_BENCH=OFF \
  -DVORDA_HOST_PACK="$PWD/build-win/host/vorda-pack" > /dev/null
cmake --build build-win -j "$jobs"

echo "== Windows build (i686, not run)"
cmake -S . -B build-win/i686 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake \
  -DCMAKE_BUILD_TYPE=Release -DVORDA_BENCH=OFF -DVORDA_TESTS=OFF \
  -DVORDA_HOST_PACK="$PWD/build-win/host/vorda-pack" > /dev/null
cmake --build build-win/i686 -j "$jobs"

echo "== tests under Wine"
work=$(mktemp -d)
export HOME=$work/home WINEPREFIX=$work/prefix WINEDEBUG=-all
export WINEDLLOVERRIDES='winemenubuilder.exe=d;mscoree,mshtml='
mkdir -p "$HOME"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
display=90
while [ -e "/tmp/.X$display-lock" ] || [ -e "/tmp/.X11-unix/X$display" ]; do
  display=$((display + 1))
done
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp > /dev/null 2>&1 &
xvfb=$!
export DISPLAY=":$display"
cleanup() {
  "$wineserver" -k 2> /dev/null || true
  kill "$xvfb" 2> /dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done

"$wine" wineboot --init > /dev/null 2>&1
"$wineserver" -w
"$wine" reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f > /dev/null
"$wine" reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1024x768 /f > /dev/null
# Wine looks for its own fonts only in the prefix.
cp /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
"$wineserver" -w
"$wineserver" -p
"$wine" cmd /c exit 0 > /dev/null 2>&1

rm -rf build-win/screenshots
status=0
run_tests build-win "$jobs" || status=$?

if [ -d build-win/screenshots ]; then
  for picture in build-win/screenshots/*.bmp; do
    [ -e "$picture" ] || continue
    convert "$picture" "${picture%.bmp}.png" && rm "$picture"
  done
  echo "Screenshots: build-win/screenshots/"
fi
exit "$status"
