#!/usr/bin/env bash
# Compares the headless installation (vorda-pack extract, which runs the installer's own
# copy code) with `cp -r` of the expanded tree and `tar --zstd -xf` / `tar -xzf` of zstd and
# gzip tarballs of it, on a payload of about 100 MB in about 1,000 files of mixed kinds and
# on one of real files from this machine (libraries, documentation, headers), and measures
# the peak memory of the installation for the first payload and for one of about 1 GB.
#
# usage: bench/extract-bench.sh [BUILD_DIR]     (default: build; needs vorda-pack built)
#   VORDA_BENCH_DIR=folder   where to put the payloads (default: a fresh folder in /tmp)
#   VORDA_BENCH_LARGE=0      skip the 1 GB payload
#   VORDA_BENCH_REAL=0       skip the payload of real files
#   VORDA_BENCH_RUNS=N       timed runs per method, taking turns; the fastest counts
#                            (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
pack=$(realpath "$build/vorda-pack")
runs=${VORDA_BENCH_RUNS:-3}
large=${VORDA_BENCH_LARGE:-1}
real=${VORDA_BENCH_REAL:-1}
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

# About 100 MB of real files from this machine, dereferenced into plain files: shared
# libraries, documentation and headers, about a third each, the same selection on every
# run of the same machine.
make_real_payload() {
  local root=$1 list=$work/real-files.txt
  : > "$list"
  take() {  # take FOLDER BYTES FIND-ARGS...: files in name order up to BYTES in all
    local folder=$1 limit=$2; shift 2
    find "$folder" "$@" -type f -size -4M -printf '%s %p\n' 2> /dev/null | LC_ALL=C sort -k2 |
      awk -v limit="$limit" '{ if (sum + $1 > limit) exit; sum += $1; print substr($0, index($0, " ") + 1) }' \
      >> "$list" || true  # awk stops early, which ends find by a broken pipe
  }
  take /usr/lib/x86_64-linux-gnu 35000000 -maxdepth 1 -name '*.so*'
  take /usr/share/doc 30000000
  take /usr/include 35000000
  mkdir -p "$root"
  tar -cf - -P -T "$list" 2> /dev/null | tar -xf - -C "$root" 2> /dev/null || true
}

# bench_payload NAME FOLDER: packs FOLDER, times the installation against cp -r and the
# two tarballs, prints the table and the goals; leaves the installer in $work/setup.exe.
bench_payload() {
  local name=$1 payload=$2
  local payload_bytes files start pack_seconds installer_bytes zst_bytes gz_bytes
  payload_bytes=$(du -sb "$payload" | cut -f1)
  files=$(find "$payload" -type f | wc -l)
  start=$(date +%s.%N)
  "$pack" create --fast --stub "$work/stub" -o "$work/setup.exe" "$payload" 2> /dev/null
  pack_seconds=$(awk "BEGIN{printf \"%.1f\", $(date +%s.%N) - $start}")
  tar --zstd -cf "$work/payload.tar.zst" -C "$payload" .
  tar -czf "$work/payload.tar.gz" -C "$payload" .
  installer_bytes=$(stat -c %s "$work/setup.exe")
  zst_bytes=$(stat -c %s "$work/payload.tar.zst")
  gz_bytes=$(stat -c %s "$work/payload.tar.gz")
  echo
  printf '%s payload: %d files, %.1f MB; installer %.1f MB (packed in %s s, --fast); tar.zst %.1f MB; tar.gz %.1f MB\n' \
    "$name" "$files" "$(awk "BEGIN{print $payload_bytes/1e6}")" \
    "$(awk "BEGIN{print $installer_bytes/1e6}")" "$pack_seconds" \
    "$(awk "BEGIN{print $zst_bytes/1e6}")" "$(awk "BEGIN{print $gz_bytes/1e6}")"

  # The methods take turns run by run, so a burst of other work on the machine falls on
  # all of them alike.
  local t_extract="" m_extract=0 c_extract t_cp="" m_cp=0 c_cp t_zst="" m_zst=0 c_zst
  local t_gz="" m_gz=0 c_gz t m c
  for _ in $(seq "$runs"); do
    read -r t m c < <(runs=1 measure clear_out "$pack" extract "$work/setup.exe" "$work/out")
    if [ -z "$t_extract" ] || awk "BEGIN{exit !($t < $t_extract)}"; then t_extract=$t; c_extract=$c; fi
    [ "$m" -gt "$m_extract" ] && m_extract=$m
    read -r t m c < <(runs=1 measure clear_out cp -r "$payload" "$work/out")
    if [ -z "$t_cp" ] || awk "BEGIN{exit !($t < $t_cp)}"; then t_cp=$t; c_cp=$c; fi
    [ "$m" -gt "$m_cp" ] && m_cp=$m
    read -r t m c < <(runs=1 measure clear_out_for_tar tar --zstd -xf "$work/payload.tar.zst" -C "$work/out")
    if [ -z "$t_zst" ] || awk "BEGIN{exit !($t < $t_zst)}"; then t_zst=$t; c_zst=$c; fi
    [ "$m" -gt "$m_zst" ] && m_zst=$m
    read -r t m c < <(runs=1 measure clear_out_for_tar tar -xzf "$work/payload.tar.gz" -C "$work/out")
    if [ -z "$t_gz" ] || awk "BEGIN{exit !($t < $t_gz)}"; then t_gz=$t; c_gz=$c; fi
    [ "$m" -gt "$m_gz" ] && m_gz=$m
  done
  clear_out
  "$pack" extract "$work/setup.exe" "$work/out" > /dev/null
  diff -r "$payload" "$work/out" > /dev/null || { echo "extract gave a different tree!" >&2; exit 1; }
  clear_out

  printf 'load average after the runs: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-28s %10s %10s %12s %10s %12s\n' "method ($name)" "wall s" "cpu s" "peak RSS MB" \
    "wall vs cp" "vs tar zstd"
  local row
  for row in "vorda-pack extract:$t_extract:$m_extract:$c_extract" "cp -r:$t_cp:$m_cp:$c_cp" \
    "tar --zstd -xf:$t_zst:$m_zst:$c_zst" "tar -xzf:$t_gz:$m_gz:$c_gz"; do
    IFS=: read -r label t m c <<< "$row"
    printf '%-28s %10.2f %10.2f %12.1f %9.2fx %11.2fx\n' "$label" "$t" "$c" \
      "$(awk "BEGIN{print $m/1024}")" "$(awk "BEGIN{print ($t_cp > 0) ? $t/$t_cp : 0}")" \
      "$(awk "BEGIN{print ($t_zst > 0) ? $t/$t_zst : 0}")"
  done
  echo "goals: extract at most 0.75x tar --zstd -xf: $(awk "BEGIN{print ($t_extract <= 0.75*$t_zst) ? \"met\" : \"NOT met\"}");" \
    "at most 2.0x cp -r: $(awk "BEGIN{print ($t_extract <= 2.0*$t_cp) ? \"met\" : \"NOT met\"}");" \
    "peak memory under 16 MB: $(awk "BEGIN{print ($m_extract < 16384) ? \"met\" : \"NOT met\"}")"
  last_peak=$m_extract
}

printf 'vorda-pack extract benchmark (%s, %d runs each, fastest counts)\n' "$(date -u +%F)" "$runs"
printf 'load average before the runs: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
head -c 200000 /dev/urandom > "$work/stub"
echo "making the payloads..."
make_payload "$work/payload"
if [ "$real" = 1 ]; then make_real_payload "$work/real"; fi

bench_payload "mixed 100 MB" "$work/payload"
m_extract=$last_peak
if [ "$real" = 1 ]; then bench_payload "real files" "$work/real"; rm -rf "$work/real"; fi

if [ "$large" = 1 ]; then
  echo
  echo "making the 1 GB payload (ten copies of the 100 MB tree)..."
  mkdir -p "$work/large"
  for k in $(seq 0 9); do cp -rl "$work/payload" "$work/large/kopie$k"; done
  # An installer holds at most 10,000 entries, the stub's among them: ten copies of 1,010
  # entries each, in ten folders, are 111 too many, so the last copy leaves out one of its
  # folders and ten more files.
  rm -rf "$work/large/kopie9/teil9"
  find "$work/large/kopie9/teil8" -type f | LC_ALL=C sort | head -n 10 | xargs rm -f
  rm -f "$work/setup.exe" "$work/payload.tar.gz" "$work/payload.tar.zst"
  start=$(date +%s.%N)
  "$pack" create --fast --stub "$work/stub" -o "$work/large.exe" "$work/large" 2> /dev/null
  pack_seconds=$(awk "BEGIN{printf \"%.1f\", $(date +%s.%N) - $start}")
  printf 'large installer: %.1f MB (packed in %s s)\n' \
    "$(awk "BEGIN{print $(stat -c %s "$work/large.exe")/1e6}")" "$pack_seconds"
  read -r t_large m_large c_large < <(runs=1 measure clear_out "$pack" extract "$work/large.exe" "$work/out")
  rm -rf "$work/out"
  printf '%-28s %10.2f %10.2f %12.1f\n' "vorda-pack extract (1 GB)" "$t_large" "$c_large" \
    "$(awk "BEGIN{print $m_large/1024}")"
  echo "peak memory 100 MB -> 1 GB: $(awk "BEGIN{printf \"%.1f -> %.1f MB\", $m_extract/1024, $m_large/1024}")"
fi
