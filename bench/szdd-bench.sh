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

now() { date +%s.%N; }
# seconds RUNS CMD...: the best wall-clock time of RUNS runs of CMD
seconds() {
  local runs=$1 best= start end t
  shift
  for ((i = 0; i < runs; i++)); do
    start=$(now)
    "$@" > /dev/null
    end=$(now)
    t=$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.3f", b - a }')
    if [ -z "$best" ] || awk -v t="$t" -v b="$best" 'BEGIN { exit !(t < b) }'; then best=$t; fi
  done
  echo "$best"
}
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
# Each file is compressed into a mirror of the corpus; the sizes are summed.
echo "compressing the corpus file by file ..."
for mode in opt fast ms; do
  mkdir -p "$WORK/corpus-$mode"
  (cd "$CORPUS/files" && find . -type d -exec mkdir -p "$WORK/corpus-$mode/{}" \;)
done
corpus_ours() {  # corpus_ours DIR [--fast]: one process per file, -o into the mirror
  local dir=$1
  shift
  (cd "$CORPUS/files" && find . -type f | sort | while IFS= read -r f; do
    "$PACK" compress "$@" -o "$dir/$f.sz" "$f" || exit 1
  done)
}
T_COPT=$(seconds 1 corpus_ours "$WORK/corpus-opt")
T_CFAST=$(seconds 1 corpus_ours "$WORK/corpus-fast" --fast)
(cd "$CORPUS/files" && find . -type f -exec cp {} "$WORK/corpus-ms/{}" \;)
T_CMS=$(seconds 1 sh -c 'find "$0" -type f -print0 | xargs -0 mscompress' "$WORK/corpus-ms")
C_OPT=$(sum_sizes "$WORK/corpus-opt" '*.sz')
C_FAST=$(sum_sizes "$WORK/corpus-fast" '*.sz')
C_MS=$(sum_sizes "$WORK/corpus-ms" '*_')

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
echo "Compressed size (bytes, and x mscompress)"
printf '  %-22s %14s %9s %14s %9s\n' "" "tar" "x ms" "corpus" "x ms"
printf '  %-22s %14d %9s %14d %9s\n' "ours, optimal" "$S_OPT" "$(ratio "$S_OPT" "$S_MS")" \
  "$C_OPT" "$(ratio "$C_OPT" "$C_MS")"
printf '  %-22s %14d %9s %14d %9s\n' "ours, --fast" "$S_FAST" "$(ratio "$S_FAST" "$S_MS")" \
  "$C_FAST" "$(ratio "$C_FAST" "$C_MS")"
printf '  %-22s %14d %9s %14d %9s\n' "mscompress" "$S_MS" "1.0000" "$C_MS" "1.0000"
printf '  %-22s %14s %9s\n' "ratio to input" "" "" 
printf '  %-22s %14s %9s %14s\n' "  ours, optimal" "$(ratio "$S_OPT" "$TAR_BYTES")" "" \
  "$(ratio "$C_OPT" "$CORPUS_BYTES")"
printf '  %-22s %14s %9s %14s\n' "  mscompress" "$(ratio "$S_MS" "$TAR_BYTES")" "" \
  "$(ratio "$C_MS" "$CORPUS_BYTES")"
echo
echo "Compression speed (MB/s of input; tar in one process, corpus one process per file)"
printf '  %-22s %10s %9s %9s %12s\n' "" "tar s" "MB/s" "x ms" "corpus s"
printf '  %-22s %10s %9s %9s %12s\n' "ours, optimal" "$T_OPT" "$(mbps "$TAR_BYTES" "$T_OPT")" \
  "$(ratio "$T_MS" "$T_OPT")" "$T_COPT"
printf '  %-22s %10s %9s %9s %12s\n' "ours, --fast" "$T_FAST" "$(mbps "$TAR_BYTES" "$T_FAST")" \
  "$(ratio "$T_MS" "$T_FAST")" "$T_CFAST"
printf '  %-22s %10s %9s %9s %12s\n' "mscompress" "$T_MS" "$(mbps "$TAR_BYTES" "$T_MS")" \
  "1.00" "$T_CMS"
echo
echo "Expansion speed of the tar (MB/s of expanded output, file to file, best of runs)"
printf '  %-30s %9s %9s %12s %9s\n' "" "s" "MB/s" "x libmspack" "x gzip"
row() {
  printf '  %-30s %9s %9s %12s %9s\n' "$1" "$2" "$(mbps "$TAR_BYTES" "$2")" \
    "$(ratio "$E_MSPACK" "$2")" "$(ratio "$E_GZIP" "$2")"
}
row "ours (our optimal output)" "$E_OURS"
row "ours (mscompress output)" "$E_OURS_MS"
row "libmspack" "$E_MSPACK"
row "msexpand" "$E_MSEXPAND"
row "gzip -dc (gzip -6 file)" "$E_GZIP"
row "zstd -dc (zstd -3 file)" "$E_ZSTD"
