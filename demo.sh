#!/usr/bin/env bash
# Builds what the demo needs (the installer program, vorda-pack and the demo product, not
# the tests) and starts the installer packed with the demo product.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/deps.sh
vorda_install_missing_packages
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo > /dev/null
cmake --build build -j "$(nproc)" --target vorda-demo-setup
installer=build/vorda-demo-setup
if [ -z "${DISPLAY:-}" ]; then
  echo "No display: set DISPLAY to see the installer (or run it under xvfb-run)." >&2
  exit 1
fi
exec "$installer"
