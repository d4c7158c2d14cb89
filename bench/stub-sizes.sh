#!/usr/bin/env bash
# Prints the sizes of the stubs and of the demo installers: the release stub that
# `vorda-pack create` puts in front by default, beside the debug stub, for Linux and for
# Windows (x86_64 and i686), and the demo installers packed with the release stubs (the
# Linux one with the demo product of the release configuration).
#
# usage: bench/stub-sizes.sh [BUILD_DIR [WINDOWS_BUILD_DIR]]   (default: build build-win)
#   Both built first: cmake --build BUILD; scripts/test-windows.sh (or its build steps).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
windows=${2:-build-win}

row() {
  local what=$1 file=$2 goal=${3:-}
  if [ -f "$file" ]; then
    printf '| %s | %s | %s |\n' "$what" "$(stat -c %s "$file" | sed ':a;s/\B[0-9]\{3\}\>/,&/;ta')" "$goal"
  else
    printf '| %s | (not built: %s) | %s |\n' "$what" "$file" "$goal"
  fi
}

echo "| file | bytes | goal |"
echo "|---|---:|---|"
row "Linux release stub \`$build/vorda-setup\`" "$build/vorda-setup" "≤ 700,000"
row "Linux debug stub \`$build/vorda-setup-debug\`" "$build/vorda-setup-debug"
row "Windows x86_64 release stub \`$windows/vorda-setup.exe\`" "$windows/vorda-setup.exe" "≤ 400,000"
row "Windows x86_64 debug stub \`$windows/vorda-setup-debug.exe\`" "$windows/vorda-setup-debug.exe"
row "Windows i686 release stub \`$windows/i686/vorda-setup.exe\`" "$windows/i686/vorda-setup.exe"
row "Windows i686 debug stub \`$windows/i686/vorda-setup-debug.exe\`" "$windows/i686/vorda-setup-debug.exe"
row "Linux release demo product \`$build/release/demo/VORDA.exe\`" "$build/release/demo/VORDA.exe"
row "Linux demo installer \`$build/vorda-demo-setup\`" "$build/vorda-demo-setup"
row "Windows demo installer \`$windows/vorda-demo-setup.exe\`" "$windows/vorda-demo-setup.exe"
row "Linux release \`$build/release/vorda-pack\`" "$build/release/vorda-pack"
