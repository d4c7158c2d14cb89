#!/usr/bin/env bash
# run-fuzzers.sh BUILD_DIR SECONDS: runs every fuzz target of BUILD_DIR for SECONDS on a
# copy of its saved inputs; a crash fails the run and leaves the input in BUILD_DIR.
set -euo pipefail
build=$1
seconds=$2
cd "$(dirname "$0")/.."
shopt -s nullglob
for corpus in fuzz/corpus/*/; do
  name=$(basename "$corpus")
  binary="$build/fuzz/$name"
  [ -x "$binary" ] || continue
  work="$build/fuzz-work/$name"
  rm -rf "$work"; mkdir -p "$work"
  cp -r "$corpus". "$work/"
  echo "fuzzing $name for ${seconds}s"
  "$binary" -max_total_time="$seconds" -rss_limit_mb=2048 -artifact_prefix="$build/fuzz-work/$name-" \
    "$work" 2>&1 | tail -n 3
  [ "${PIPESTATUS[0]}" -eq 0 ] || { echo "fuzz target $name failed"; exit 1; }
done
