#!/usr/bin/env bash
# szdd-bench.sh [BUILD_DIR]
# Whole-process figures of the SZDD codec beside outside references, in one run:
# compressed sizes of ours (optimal and --fast) and of mscompress on the corpus and on
# its tar; compression speed of each on the tar; expansion speed (MB/s of expanded
# output, file to file) of ours, libmspack (bench/MspackExpand.cpp, linked statically),
# msexpand, and gzip -dc / zstd -dc on the same tar as the reference for a fast decoder.
#
# BUILD_DIR (default: build) must hold vorda-pack and mspack-expand (a Release or
# RelWithDebInfo build). The corpus is made once with ../shared/bench/make_corpus.sh,
# found beside the repository (MAKE_CORPUS overrides the path), in SZDD_CORPUS (default:
# BUILD_DIR/szdd-corpus). Needs mscompress, msexpand, gzip and zstd (scripts/deps.sh).
# Takes several minutes: mscompress and msexpand are slow.
set -euo pipefail
export LC_ALL=C

ROOT=$(cd "$(dirname "$0")/.." && pwd)
BUILD=$(cd "${1:-$ROOT/build}" && pwd)
MAKE_CORPUS=${MAKE_CORPUS:-$ROOT/../shared/bench/make_corpus.sh}
CORPUS=${SZDD_CORPUS:-$BUILD/szdd-corpus}
PACK=$BUILD/vorda-pack
MSPACK=$BUILD/mspack-expand

fail() { echo "szdd-bench: $*" >&2; exit 1; }
[ -x "$PACK" ] || fail "no vorda-pack in $BUILD; build the project first"
[ -x "$MSPACK" ] || fail "no mspack-expand in $BUILD; install libmspack-dev and rebuild"
for tool in mscompress msexpand gzip zstd cmp; do
  command -v "$tool" > /dev/null || fail "$tool is missing; install it (see scripts/deps.sh)"
done
if [ ! -f "$CORPUS/SUMMARY" ] || [ ! -f "$CORPUS/big.tar" ]; then
  [ -f "$MAKE_CORPUS" ] || fail "cannot find the corpus maker at $MAKE_CORPUS
  (it is ../shared/bench/make_corpus.sh beside the repository; set MAKE_CORPUS to it)"
  echo "Building the corpus in $CORPUS ..."
  mkdir -p "$CORPUS"
  bash "$MAKE_CORPUS" "$CORPUS" > /dev/null
fi
TAR=$CORPUS/big.tar

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# seconds RUNS CMD...: "WALL CPU" of the run of CMD (of RUNS) with the least wall-clock
# time; CPU is user + system time of CMD and its children. Both are printed because other
# work on the machine stretches wall-clock time but hardly CPU time.
seconds() {
  local runs=$1 best="" times wall user sys
  shift
  for ((i = 0; i < runs; i++)); do
    times=$( { TIMEFORMAT='%R %U %S'; time "$@" > /dev/null 2> "$WORK/last.err"; } 2>&1 ) ||
      fail "$* failed: $(cat "$WORK/last.err")"
    read -r wall user sys <<< "$times"
    if [ -z "$best" ] || awk -v t="$wall" -v b="${best%% *}" 'BEGIN { exit !(t < b) }'; then
      best="$wall $(awk -v u="$user" -v s="$sys" 'BEGIN { printf "%.3f", u + s }')"
    fi
  done
  echo "$best"
}
wall() { echo "${1%% *}"; }
cpu() { echo "${1##* }"; }
size() { stat -c %s "$1"; }
mbps() { awk -v bytes="$1" -v s="$2" 'BEGIN { printf "%.2f", bytes / 1e6 / s }'; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", a / b }'; }
sum_sizes() { find "$1" -type f -name "$2" -printf '%s\n' | awk '{ s += $1 } END { print s + 0 }'; }

TAR_BYTES=$(size "$TAR")
CORPUS_BYTES=$(find "$CORPUS/files" -type f -printf '%s\n' | awk '{ s += $1 } END { print s }')
CORPUS_FILES=$(find "$CORPUS/files" -type f | wc -l)
echo "corpus: $CORPUS_FILES files, $CORPUS_BYTES bytes; tar: $TAR_BYTES bytes"
echo

# --- Compression of the tar -------------------------------------------------------------
echo "compressing the tar ..."
T_OPT=$(seconds 1 "$PACK" compress -o "$WORK/opt.ta_" "$TAR")
T_FAST=$(seconds 3 "$PACK" compress --fast -o "$WORK/fast.ta_" "$TAR")
mkdir "$WORK/ms" && cp "$TAR" "$WORK/ms/big.tar"
T_MS=$(seconds 1 mscompress "$WORK/ms/big.tar")
S_OPT=$(size "$WORK/opt.ta_")
S_FAST=$(size "$WORK/fast.ta_")
S_MS=$(size "$WORK/ms/big.tar_")
rm "$WORK/ms/big.tar"

# --- Compression of every corpus file on its own ------------------------------------------
# A mirror of the corpus with ".in" after each name: our default output names are then
# NAME.i_, mscompress's NAME.in_, and no corpus name can collide with them.
echo "compressing the corpus file by file ..."
MIRROR=$WORK/corpus
cp -r "$CORPUS/files" "$MIRROR"
find "$MIRROR" -type f -print0 | perl -0 -ne 'chomp; rename($_, "$_.in") or die "$_: $!\n"'

each_file() { find "$MIRROR" -type f -name '*.in' -print0 | xargs -0 "$@"; }
T_COPT=$(seconds 1 each_file "$PACK" compress)
C_OPT=$(sum_sizes "$MIRROR" '*.i_')
find "$MIRROR" -type f -name '*.i_' -delete
T_CFAST=$(seconds 1 each_file "$PACK" compress --fast)
C_FAST=$(sum_sizes "$MIRROR" '*.i_')
T_CMS=$(seconds 1 each_file mscompress)
C_MS=$(sum_sizes "$MIRROR" '*.in_')
rm -rf "$MIRROR"

# --- Expansion of the tar -----------------------------------------------------------------
echo "expanding the tar ..."
E_OURS=$(seconds 5 "$PACK" expand -o "$WORK/ours.tar" "$WORK/opt.ta_")
cmp -s "$WORK/ours.tar" "$TAR" || fail "our expansion differs from the tar"
E_OURS_MS=$(seconds 5 "$PACK" expand -o "$WORK/ours-ms.tar" "$WORK/ms/big.tar_")
cmp -s "$WORK/ours-ms.tar" "$TAR" || fail "our expansion of mscompress output differs"
E_MSPACK=$(seconds 3 "$MSPACK" "$WORK/opt.ta_" "$WORK/mspack.tar")
cmp -s "$WORK/mspack.tar" "$TAR" || fail "libmspack's expansion of our output differs"
E_MSEXPAND=$(seconds 1 sh -c 'msexpand < "$0" > "$1"' "$WORK/opt.ta_" "$WORK/msexpand.tar")
cmp -s "$WORK/msexpand.tar" "$TAR" || fail "msexpand's expansion of our output differs"
gzip -6 -c "$TAR" > "$WORK/big.tar.gz"
zstd -q -3 -c "$TAR" > "$WORK/big.tar.zst"
E_GZIP=$(seconds 5 sh -c 'gzip -dc "$0" > "$1"' "$WORK/big.tar.gz" "$WORK/gzip.tar")
E_ZSTD=$(seconds 5 sh -c 'zstd -q -dc "$0" > "$1"' "$WORK/big.tar.zst" "$WORK/zstd.tar")
rm -f "$WORK"/*.tar

# --- Report -------------------------------------------------------------------------------
echo
echo "Load average at the end: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
echo
echo "Compressed size (bytes, and x mscompress)"
printf '  %-22s %14s %9s %14s %9s\n' "" "tar" "x ms" "corpus" "x ms"
printf '  %-22s %14d %9s %14d %9s\n' "ours, optimal" "$S_OPT" "$(ratio "$S_OPT" "$S_MS")" \
  "$C_OPT" "$(ratio "$C_OPT" "$C_MS")"
printf '  %-22s %14d %9s %14d %9s\n' "ours, --fast" "$S_FAST" "$(ratio "$S_FAST" "$S_MS")" \
  "$C_FAST" "$(ratio "$C_FAST" "$C_MS")"
printf '  %-22s %14d %9s %14d %9s\n' "mscompress" "$S_MS" "1.0000" "$C_MS" "1.0000"
printf '  %-22s %14s %9s %14s\n' "ours, optimal / input" "$(ratio "$S_OPT" "$TAR_BYTES")" "" \
  "$(ratio "$C_OPT" "$CORPUS_BYTES")"
printf '  %-22s %14s %9s %14s\n' "mscompress / input" "$(ratio "$S_MS" "$TAR_BYTES")" "" \
  "$(ratio "$C_MS" "$CORPUS_BYTES")"
echo
echo "Compression of the tar (MB/s of input; wall clock and CPU time)"
printf '  %-22s %9s %9s %9s %9s %9s %9s\n' "" "wall s" "MB/s" "x ms" "cpu s" "MB/s" "x ms"
crow() {
  printf '  %-22s %9s %9s %9s %9s %9s %9s\n' "$1" "$(wall "$2")" \
    "$(mbps "$TAR_BYTES" "$(wall "$2")")" "$(ratio "$(wall "$T_MS")" "$(wall "$2")")" \
    "$(cpu "$2")" "$(mbps "$TAR_BYTES" "$(cpu "$2")")" "$(ratio "$(cpu "$T_MS")" "$(cpu "$2")")"
}
crow "ours, optimal" "$T_OPT"
crow "ours, --fast" "$T_FAST"
crow "mscompress" "$T_MS"
echo
echo "Compression of the corpus, every file on its own (xargs: many files per process; seconds, wall clock and CPU)"
printf '  %-22s %9s %9s\n' "ours, optimal" "$(wall "$T_COPT")" "$(cpu "$T_COPT")"
printf '  %-22s %9s %9s\n' "ours, --fast" "$(wall "$T_CFAST")" "$(cpu "$T_CFAST")"
printf '  %-22s %9s %9s\n' "mscompress" "$(wall "$T_CMS")" "$(cpu "$T_CMS")"
echo
echo "Expansion of the tar (MB/s of expanded output, file to file; wall clock and CPU time)"
printf '  %-27s %8s %8s %8s %8s %8s %8s %8s\n' "" "wall s" "MB/s" "x mspack" "x gzip" \
  "cpu s" "MB/s" "x gzip"
erow() {
  printf '  %-27s %8s %8s %8s %8s %8s %8s %8s\n' "$1" "$(wall "$2")" \
    "$(mbps "$TAR_BYTES" "$(wall "$2")")" "$(ratio "$(wall "$E_MSPACK")" "$(wall "$2")")" \
    "$(ratio "$(wall "$E_GZIP")" "$(wall "$2")")" "$(cpu "$2")" \
    "$(mbps "$TAR_BYTES" "$(cpu "$2")")" "$(ratio "$(cpu "$E_GZIP")" "$(cpu "$2")")"
}
erow "ours (our optimal output)" "$E_OURS"
erow "ours (mscompress output)" "$E_OURS_MS"
erow "libmspack" "$E_MSPACK"
erow "msexpand" "$E_MSEXPAND"
erow "gzip -dc (gzip -6 file)" "$E_GZIP"
erow "zstd -dc (zstd -3 file)" "$E_ZSTD"
