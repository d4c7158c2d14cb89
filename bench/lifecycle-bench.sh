#!/usr/bin/env bash
# Times the lifecycle as users run it, with the installer's own unattended runs, against
# plain tools on the same payloads:
#
#   step                                           anchors
#   first installation  --silent --accept-licence   vorda-pack extract, tar --zstd -xf, cp -r
#                       --no-start --target DIR
#   update              the same installer again    its own first installation
#                       into the same DIR
#   verify              --verify --target DIR       cksum of every file of the tree
#   check               --check                     sha256sum of the installer file
#   uninstall           DIR/uninstall --uninstall   rm -rf of the tree cp -r made
#                       --silent
#
# on two payloads: about 1,000 real files, and four 64 MiB files of which two are random
# (stored, as SZDD would not make them smaller) and two are made of the real files (SZDD).
# Each payload is packed with `vorda-pack create --fast` and the release stub beside
# vorda-pack (the stub a vendor ships). The product is never started (--no-start).
# `vorda-pack extract` runs twice where BUILD_DIR/release/vorda-pack exists: that one is
# built as the release stub is (for size), so it differs from the installation only by
# what the installation adds, and the goal is set against it; the build's own vorda-pack
# is shown beside it.
#
# Method: N rounds; in each round every step runs once for ours and once for each anchor,
# one after the other, ours first in odd rounds and the anchors first in even ones, so a
# burst of other work on the machine falls on both sides alike. Each installation goes into
# a fresh folder. The median of the N rounds counts. Wall time, taken in the shell
# ($EPOCHREALTIME) around the process, so start-up is counted for every side.
#
# Page cache: warm for both sides, never dropped (that would need root and would disturb
# everyone else on the machine). Before the rounds the installer, the tarball and the
# payload tree are read once; the trees that verify, cksum, uninstall and rm -rf read are
# the ones the same round has just written, so they are in the cache for both sides. After
# every timed step that writes, `sync -f` on the work folder (outside the timing) writes
# the dirty pages back, so no run pays for the write-back of the one before.
#
# usage: bench/lifecycle-bench.sh [BUILD_DIR] [--rounds N] [--small]
#   BUILD_DIR   default: build; needs vorda-pack and the stub vorda-setup beside it (and
#               uses release/vorda-pack in it when there). They are copied into the work
#               folder first, so a rebuild meanwhile does not change them.
#   --rounds N  rounds per payload (default 5)
#   --small     a quick try: about 100 real files and four 4 MiB files
#   SZDD_CORPUS=DIR   the corpus of ../shared/bench/make_corpus.sh (default
#               BUILD_DIR/szdd-corpus): one file in 7 of it, in path order (one in 70 with
#               --small). Without a corpus, real files of this machine are taken as
#               bench/extract-bench.sh does (libraries, documentation, headers), 1,000 of
#               them (100 with --small).
#   VORDA_BENCH_DIR=DIR  where to make the work folder (default /tmp)
set -euo pipefail
export LC_ALL=C
cd "$(dirname "$0")/.."

build=build
rounds=5
small=0
while [ $# -gt 0 ]; do
  case $1 in
    --rounds) [ $# -ge 2 ] || { echo "--rounds needs a value" >&2; exit 2; }; rounds=$2; shift 2 ;;
    --rounds=*) rounds=${1#--rounds=}; shift ;;
    --small) small=1; shift ;;
    -h | --help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) build=$1; shift ;;
  esac
done
case $rounds in '' | *[!0-9]* | 0) echo "--rounds takes a whole number above 0" >&2; exit 2 ;; esac
[ -x "$build/vorda-pack" ] || { echo "no vorda-pack in $build; build it first" >&2; exit 2; }
[ -x "$build/vorda-setup" ] || { echo "no stub vorda-setup in $build; build it first" >&2; exit 2; }
for tool in zstd cksum sha256sum; do
  command -v "$tool" > /dev/null || { echo "needs $tool" >&2; exit 2; }
done
corpus=${SZDD_CORPUS:-$build/szdd-corpus}

work=$(mktemp -d "${VORDA_BENCH_DIR:-/tmp}/vorda-lifecycle.XXXXXX")
cleanup() { rm -rf "$work"; }
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$work/bin" "$work/t"
cp "$build/vorda-pack" "$work/bin/vorda-pack"
cp "$build/vorda-setup" "$work/bin/vorda-setup"
pack=$work/bin/vorda-pack
pack_release=""
if [ -x "$build/release/vorda-pack" ]; then
  cp "$build/release/vorda-pack" "$work/bin/vorda-pack-release"
  pack_release=$work/bin/vorda-pack-release
fi

if [ "$small" = 1 ]; then files_wanted=100 corpus_step=70 big_mib=4; else files_wanted=1000 corpus_step=7 big_mib=64; fi

# --- payloads -------------------------------------------------------------------------

real_source=""
make_real_payload() {
  local root=$1 list=$work/real-files.txt
  mkdir -p "$root"
  if [ -d "$corpus/files" ]; then
    real_source="one file in $corpus_step of the corpus $corpus"
    (cd "$corpus/files" && find . -type f | sort | awk -v step="$corpus_step" 'NR % step == 1') > "$list"
    tar -cf - -C "$corpus/files" -T "$list" | tar -xf - -C "$root"
  else
    real_source="real files of this machine (libraries, documentation, headers)"
    : > "$list"
    take() {  # take FOLDER COUNT FIND-ARGS...: the first COUNT files in name order
      local folder=$1 count=$2; shift 2
      find "$folder" "$@" -type f -size -4M -readable -print 2> /dev/null | sort | head -n "$count" \
        >> "$list" || true  # head stops early, which ends sort by a broken pipe
    }
    take /usr/lib/x86_64-linux-gnu $((files_wanted / 3)) -maxdepth 1 -name '*.so*'
    take /usr/share/doc $((files_wanted / 3))
    take /usr/include $((files_wanted - 2 * (files_wanted / 3)))
    tar -cf - -P -T "$list" 2> /dev/null | tar -xf - -C "$root" 2> /dev/null || true
  fi
}

# Four files of big_mib MiB: two random (stored), two cut from the real files' tar
# repeated, so they compress as real files do (SZDD's window is 4 KiB: the repetition
# gains nothing).
make_big_payload() {
  local root=$1 real=$2 bytes=$((big_mib * 1048576)) i
  mkdir -p "$root/daten"
  tar -cf "$work/real.tar" -C "$real" .
  for i in 1 2; do
    head -c "$bytes" /dev/urandom > "$root/daten/zufall$i.bin"
    { while :; do cat "$work/real.tar" || exit 0; done; } 2> /dev/null | head -c "$bytes" \
      > "$root/daten/archiv$i.dat" || true
    [ "$(stat -c %s "$root/daten/archiv$i.dat")" = "$bytes" ] || { echo "could not make archiv$i.dat" >&2; exit 1; }
  done
  rm -f "$work/real.tar"
}

# --- timing ---------------------------------------------------------------------------

declare -A samples=()
elapsed=0
# timed KEY COMMAND...: runs COMMAND (output discarded), which must succeed, adds its wall
# seconds to the samples of KEY.
timed() {
  local key=$1 start end status=0
  shift
  start=$EPOCHREALTIME
  "$@" > /dev/null 2> "$work/stderr.txt" || status=$?
  end=$EPOCHREALTIME
  if [ "$status" != 0 ]; then
    echo "failed with status $status: $*" >&2
    cat "$work/stderr.txt" >&2
    exit 1
  fi
  elapsed=$(awk -v s="$start" -v e="$end" 'BEGIN { printf "%.6f", e - s }')
  samples[$key]+="$elapsed "
}
settle() { sync -f "$work"; }
# stats "S1 S2 ...": the median, the lowest and the highest
stats() {
  tr ' ' '\n' <<< "$1" | awk 'NF' | sort -g |
    awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
                              print m, v[1], v[NR] }'
}

# The anchors, as functions so that their pipelines are timed in this shell.
tar_extract() { mkdir "$2" && tar --zstd -xf "$1" -C "$2"; }
cksum_tree() { (cd "$1" && find . -type f -print0 | xargs -0 -r cksum); }
ours_install() {
  "$1" --silent --accept-licence --no-start --quiet --lang en --target "$2"
}
ours_uninstall() { "$1/uninstall" --uninstall --silent --quiet --lang en; }

# --- one payload ----------------------------------------------------------------------

# bench_payload NAME FOLDER
bench_payload() {
  local name=$1 payload=$2 setup=$work/setup-$1 zst=$work/payload-$1.tar.zst
  local r files bytes start pack_seconds
  files=$(find "$payload" -type f | wc -l)
  bytes=$(du -sb "$payload" | cut -f1)
  start=$EPOCHREALTIME
  "$pack" create --fast -o "$setup" "$payload" 2> /dev/null
  pack_seconds=$(awk -v s="$start" -v e="$EPOCHREALTIME" 'BEGIN { printf "%.1f", e - s }')
  tar --zstd -cf "$zst" -C "$payload" .
  stored=$("$pack" list "$setup" 2> /dev/null | awk '$3 == "stored" && $4 == "file"' | wc -l)
  printf '\n%s: %d files, %.1f MB; installer %.1f MB (%s stored entries; packed in %s s); tar.zst %.1f MB\n' \
    "$name" "$files" "$(awk -v b="$bytes" 'BEGIN { print b / 1e6 }')" \
    "$(awk -v b="$(stat -c %s "$setup")" 'BEGIN { print b / 1e6 }')" "$stored" "$pack_seconds" \
    "$(awk -v b="$(stat -c %s "$zst")" 'BEGIN { print b / 1e6 }')"

  # Warm the cache with every input once, for both sides alike.
  cat "$setup" "$zst" > /dev/null
  find "$payload" -type f -print0 | xargs -0 -r cat > /dev/null

  for r in $(seq "$rounds"); do
    local t=$work/t/$r ours=$work/t/$r/ours
    mkdir -p "$t"
    # first installation
    if [ $((r % 2)) = 1 ]; then
      timed "$name.install" ours_install "$setup" "$ours"; settle
    fi
    if [ -n "$pack_release" ]; then
      timed "$name.extract" "$pack_release" extract "$setup" "$t/extract"; settle
      rm -rf "$t/extract"; settle
      timed "$name.extract_build" "$pack" extract "$setup" "$t/extract"; settle
    else
      timed "$name.extract" "$pack" extract "$setup" "$t/extract"; settle
    fi
    timed "$name.tar" tar_extract "$zst" "$t/tar"; settle
    timed "$name.cp" cp -r "$payload" "$t/cp"; settle
    if [ $((r % 2)) = 0 ]; then
      timed "$name.install" ours_install "$setup" "$ours"; settle
    fi
    if [ "$r" = 1 ]; then  # once: the installation is the payload, byte for byte
      diff -r -x install-record.txt -x uninstall "$payload" "$ours" > /dev/null ||
        { echo "the installation differs from the payload!" >&2; exit 1; }
    fi
    rm -rf "$t/extract" "$t/tar"; settle
    # update over an identical installation
    timed "$name.update" ours_install "$setup" "$ours"; settle
    # verify and check (they read only)
    if [ $((r % 2)) = 1 ]; then
      timed "$name.verify" "$setup" --verify --target "$ours"
      timed "$name.cksum" cksum_tree "$t/cp"
      timed "$name.check" "$setup" --check
      timed "$name.sha256sum" sha256sum "$setup"
    else
      timed "$name.cksum" cksum_tree "$t/cp"
      timed "$name.verify" "$setup" --verify --target "$ours"
      timed "$name.sha256sum" sha256sum "$setup"
      timed "$name.check" "$setup" --check
    fi
    # uninstall
    if [ $((r % 2)) = 1 ]; then
      timed "$name.uninstall" ours_uninstall "$ours"; settle
      timed "$name.rm" rm -rf "$t/cp"; settle
    else
      timed "$name.rm" rm -rf "$t/cp"; settle
      timed "$name.uninstall" ours_uninstall "$ours"; settle
    fi
    [ ! -e "$ours" ] || { echo "the uninstall left $ours behind" >&2; exit 1; }
    rm -rf "$t"
  done

  row() {  # row STEP OURS-KEY ANCHOR-NAME ANCHOR-KEY GOAL
    local ours anchor ours_low ours_high anchor_low anchor_high ratio verdict=""
    read -r ours ours_low ours_high < <(stats "${samples[$name.$2]}")
    read -r anchor anchor_low anchor_high < <(stats "${samples[$name.$4]}")
    ratio=$(awk -v a="$ours" -v b="$anchor" 'BEGIN { printf "%.2f", (b > 0) ? a / b : 0 }')
    if [ -n "$5" ]; then
      verdict=$(awk -v a="$ours" -v b="$anchor" -v g="$5" 'BEGIN { print (a <= g * b) ? "met" : "NOT met" }')
      verdict="<= $5x: $verdict"
    fi
    printf '| %s | %.3f (%.3f-%.3f) | %s | %.3f (%.3f-%.3f) | %s | %s |\n' "$1" "$ours" "$ours_low" \
      "$ours_high" "$3" "$anchor" "$anchor_low" "$anchor_high" "$ratio" "$verdict"
  }
  printf 'load average after the rounds: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
  echo "| step ($name) | ours s, median (range) | anchor | anchor s, median (range) | ratio | goal |"
  echo "|---|---:|---|---:|---:|---|"
  if [ -n "$pack_release" ]; then
    row "first installation" install "vorda-pack extract (release)" extract 1.25
    row "first installation" install "vorda-pack extract ($build)" extract_build ""
  else
    row "first installation" install "vorda-pack extract" extract 1.25
  fi
  row "first installation" install "tar --zstd -xf" tar 1.0
  row "first installation" install "cp -r" cp ""
  row "update, identical" update "its first installation" install 0.6
  row "--verify" verify "cksum of the tree" cksum 1.5
  row "--check" check "sha256sum" sha256sum 0.6
  row "uninstall --silent" uninstall "rm -rf" rm ""
}

printf 'lifecycle benchmark (%s UTC, %d rounds, medians, wall seconds; %s)\n' \
  "$(date -u '+%F %H:%M')" "$rounds" "$([ "$small" = 1 ] && echo small payloads || echo full payloads)"
printf 'load average before: %s; %s processors\n' "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)"
echo "making the payloads..."
make_real_payload "$work/real"
make_big_payload "$work/big" "$work/real"
echo "real files: $real_source"
bench_payload real "$work/real"
bench_payload big "$work/big"
