#!/usr/bin/env bash
# Compares the headless installation (vorda-pack extract, which runs the installer's own
# copy code) with `cp -r` of the expanded tree and `tar -xzf` of a gzip tarball of it, on a
# payload of about 100 MB in about 1,000 files of mixed kinds, and measures the peak
# memory of the installation for that payload and for one of about 1 GB.
#
# usage: bench/extract-bench.sh [BUILD_DIR]     (default: build; needs vorda-pack built)
#   VORDA_BENCH_DIR=folder   where to put the payloads (default: a fresh folder in /tmp)
#   VORDA_BENCH_LARGE=0      skip the 1 GB payload
#   VORDA_BENCH_RUNS=N       timed runs per method; the fastest counts (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pack=$(realpath "$build/vorda-pack")
runs=${VORDA_BENCH_RUNS:-3}
large=${VORDA_BENCH_LARGE:-1}
[ -x "$pack" ] || { echo "no vorda-pack in $build; build it first" >&2; exit 2; }
[ -x /usr/bin/time ] || { echo "needs GNU time (Debian package 'time')" >&2; exit 2; }

work=${VORDA_BENCH_DIR:-$(mktemp -d /tmp/vorda-bench.XXXXXX)}
mkdir -p "$work"
trap 'rm -rf "$work"' EXIT

# About 100 MB in 1,000 files: a third random bytes (incompressible), a third text with
# repeated lines, a third program-like data with long zero runs; sizes from 1 KB to
# about 200 KB in ten sub-folders.
make_payload() {
  local root=$1 i size kind folder
  mkdir -p "$root"
  for i in $(seq 0 999); do
    folder="$root/teil$((i % 10))"
    mkdir -p "$folder"
    size=$(( (i * 7919 % 200) * 1024 + 1024 ))
    kind=$((i % 3))
    case $kind in
      0) head -c "$size" /dev/urandom > "$folder/daten$i.bin" ;;
      1) head -c "$size" < <(yes "Zeile $i: VORDA-Control Hilfe, Abschnitt $((i % 17)) mit Text") \
           > "$folder/hilfe$i.txt" ;;
      2) { head -c $((size / 4)) /dev/urandom; head -c $((size / 2)) /dev/zero;
           head -c $((size / 4)) /dev/urandom; } > "$folder/modul$i.dll" ;;
    esac
  done
}

# Runs `prepare` then the timed command (an external program, its argv after the
# prepare word) $runs times; prints the fastest wall time (s), the largest RSS (KB) and
# the CPU time (user + system, s) of the fastest run: on a busy machine the CPU time is
# the steadier figure.
measure() {
  local prepare=$1; shift
  local best="" peak=0 cpu=0 line seconds kb user system
  for _ in $(seq "$runs"); do
    $prepare
    /usr/bin/time -o "$work/time.txt" -f '%e %M %U %S' "$@" > /dev/null 2>&1
    read -r seconds kb user system < <(tail -1 "$work/time.txt")
    if [ -z "$best" ] || awk "BEGIN{exit !($seconds < $best)}"; then
      best=$seconds
      cpu=$(awk "BEGIN{print $user + $system}")
    fi
    [ "$kb" -gt "$peak" ] && peak=$kb
  done
  echo "$best $peak $cpu"
}

clear_out() { rm -rf "$work/out"; }
clear_out_for_tar() { rm -rf "$work/out"; mkdir -p "$work/out"; }

printf 'vorda-pack extract benchmark (%s, %d runs each, fastest counts)\n' "$(date -u +%F)" "$runs"
echo "making the 100 MB payload..."
make_payload "$work/payload"
payload_bytes=$(du -sb "$work/payload" | cut -f1)
files=$(find "$work/payload" -type f | wc -l)
head -c 200000 /dev/urandom > "$work/stub"
start=$(date +%s.%N)
"$pack" create --fast --stub "$work/stub" -o "$work/setup.exe" "$work/payload" 2> /dev/null
pack_seconds=$(awk "BEGIN{printf \"%.1f\", $(date +%s.%N) - $start}")
tar -czf "$work/payload.tar.gz" -C "$work/payload" .
installer_bytes=$(stat -c %s "$work/setup.exe")
tar_bytes=$(stat -c %s "$work/payload.tar.gz")
printf 'payload: %d files, %.1f MB; installer %.1f MB (packed in %s s, --fast); tar.gz %.1f MB\n' \
  "$files" "$(awk "BEGIN{print $payload_bytes/1e6}")" "$(awk "BEGIN{print $installer_bytes/1e6}")" \
  "$pack_seconds" "$(awk "BEGIN{print $tar_bytes/1e6}")"

read -r t_extract m_extract c_extract < <(measure clear_out "$pack" extract "$work/setup.exe" "$work/out")
diff -r "$work/payload" "$work/out" > /dev/null || { echo "extract gave a different tree!" >&2; exit 1; }
read -r t_cp m_cp c_cp < <(measure clear_out cp -r "$work/payload" "$work/out")
read -r t_tar m_tar c_tar < <(measure clear_out_for_tar tar -xzf "$work/payload.tar.gz" -C "$work/out")
rm -rf "$work/out"

echo
printf 'load average before the runs: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-28s %10s %10s %12s %10s\n' "method (100 MB)" "wall s" "cpu s" "peak RSS MB" \
  "wall vs cp"
for row in "vorda-pack extract:$t_extract:$m_extract:$c_extract" "cp -r:$t_cp:$m_cp:$c_cp" \
  "tar -xzf:$t_tar:$m_tar:$c_tar"; do
  IFS=: read -r name t m c <<< "$row"
  printf '%-28s %10.2f %10.2f %12.1f %9.2fx\n' "$name" "$t" "$c" "$(awk "BEGIN{print $m/1024}")" \
    "$(awk "BEGIN{print ($t_cp > 0) ? $t/$t_cp : 0}")"
done
echo
echo "goals: extract within 1.5x of cp -r: $(awk "BEGIN{print ($t_extract <= 1.5*$t_cp) ? \"met\" : \"NOT met\"}");" \
  "faster than tar -xzf: $(awk "BEGIN{print ($t_extract < $t_tar) ? \"met\" : \"NOT met\"}");" \
  "peak memory under 16 MB: $(awk "BEGIN{print ($m_extract < 16384) ? \"met\" : \"NOT met\"}")"

if [ "$large" = 1 ]; then
  echo
  echo "making the 1 GB payload (ten copies of the 100 MB tree)..."
  mkdir -p "$work/large"
  for k in $(seq 0 9); do cp -rl "$work/payload" "$work/large/kopie$k"; done
  rm -f "$work/setup.exe" "$work/payload.tar.gz"
  start=$(date +%s.%N)
  "$pack" create --fast --stub "$work/stub" -o "$work/large.exe" "$work/large" 2> /dev/null
  pack_seconds=$(awk "BEGIN{printf \"%.1f\", $(date +%s.%N) - $start}")
  printf 'large installer: %.1f MB (packed in %s s)\n' \
    "$(awk "BEGIN{print $(stat -c %s "$work/large.exe")/1e6}")" "$pack_seconds"
  VORDA_SAVED_RUNS=$runs
  runs=1
  read -r t_large m_large c_large < <(measure clear_out "$pack" extract "$work/large.exe" "$work/out")
  runs=$VORDA_SAVED_RUNS
  rm -rf "$work/out"
  printf '%-28s %10.2f %10.2f %12.1f\n' "vorda-pack extract (1 GB)" "$t_large" "$c_large" \
    "$(awk "BEGIN{print $m_large/1024}")"
  echo "peak memory 100 MB -> 1 GB: $(awk "BEGIN{printf \"%.1f -> %.1f MB\", $m_extract/1024, $m_large/1024}")"
fi
