#!/usr/bin/env bash
# Formats every C++ file of the project in place.
set -euo pipefail
cd "$(dirname "$0")/.."
find app dialog payload install szdd platform gui tools tests fuzz bench demo release \
  -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i
