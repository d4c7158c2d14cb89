#!/usr/bin/env bash
# Measures the peak memory of reading hostile payload directories: the largest trailers
# the reader's bounds let through, and ones far past them that it must refuse cheaply.
# Each installer is a small stub and a trailer of folder entries (no chunks), read by
# `vorda-pack test` (the installer's own reader and checks), `vorda-pack list` and
# `vorda-pack extract` (the headless installation, which makes the folders); the figure
# is the process's peak resident set, next to that of a tiny installer.
#
# usage: bench/trailer-memory-bench.sh [BUILD_DIR]    (default: build; needs vorda-pack)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pack=$(realpath "$build/vorda-pack")
[ -x "$pack" ] || { echo "no vorda-pack in $build; build it first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package 'time')" >&2; exit 2; }

work=$(mktemp -d /tmp/vorda-trailer-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

# The bounds, as the reader has them.
header=payload/PayloadArchive.h
entries=$(sed -n 's/.*MaximumPayloadEntries = \([0-9]*\);.*/\1/p' "$header")
length=$(sed -n 's/.*MaximumEntryLength = \([0-9]*\);.*/\1/p' "$header")

# make NAME COUNT UNIT: COUNT folder entries, each UNIT repeated to the longest entry the
# reader takes (or "tiny" entries "d;0"), then the stub entry "setup.exe;16".
make() {
  python3 - "$work/$1" "$2" "$3" "$length" <<'PY'
import sys
path, count, unit, length = sys.argv[1], int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
out = bytearray(b"S" * 16 + b"||")
for i in range(count):
    if unit == "tiny":
        out += b"d;0|"
        continue
    tag = b"%07d" % i                  # distinct names, so every one is kept
    body = bytes.fromhex(unit) * ((length - len(tag) - 2) // len(bytes.fromhex(unit)))
    out += body + tag + b";0|"
out += b"setup.exe;16|\r\n"
open(path, "wb").write(out)
PY
}

make tiny-installer 1 tiny
make most-tiny-entries "$entries" tiny
make longest-ascii-entries "$entries" 61            # "a": one byte per character
make longest-euro-entries "$entries" 80             # "€": three UTF-8 bytes per byte
make four-million-tiny-entries 4000000 tiny          # 16 MB, far past the entry cap
make one-entry-of-16-MB 1 "$(printf '61%.0s' $(seq 1 64))"
python3 - "$work/one-entry-of-16-MB" <<'PY'
import sys
open(sys.argv[1], "wb").write(b"S" * 16 + b"||" + b"a" * (16 * 1024 * 1024 - 64) + b";0|setup.exe;16|\r\n")
PY

printf 'bounds: %s entries of at most %s bytes\n\n' "$entries" "$length"
printf '%-28s %10s %9s %9s %9s %8s\n' installer "trailer" "test" "list" "extract" result
printf '%-28s %10s %9s %9s %9s\n' "" "KB" "peak KB" "peak KB" "peak KB"
for name in tiny-installer most-tiny-entries longest-ascii-entries longest-euro-entries \
            four-million-tiny-entries one-entry-of-16-MB; do
  file="$work/$name"
  size=$(( $(stat -c %s "$file") / 1024 ))
  status=read
  /usr/bin/time -o "$work/test.txt" -f '%M' "$pack" test "$file" > /dev/null 2>&1 || status=refused
  /usr/bin/time -o "$work/list.txt" -f '%M' "$pack" list "$file" > /dev/null 2>&1 || true
  /usr/bin/time -o "$work/extract.txt" -f '%M' "$pack" extract "$file" "$work/target" \
    > /dev/null 2>&1 || true
  rm -rf "$work/target"
  printf '%-28s %10s %9s %9s %9s %8s\n' "$name" "$size" "$(tail -1 "$work/test.txt")" \
    "$(tail -1 "$work/list.txt")" "$(tail -1 "$work/extract.txt")" "$status"
done
