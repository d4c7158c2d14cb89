#!/usr/bin/env bash
# Runs the shipped Linux programs of BUILD (the release vorda-pack and stub, the demo
# installer packed with it and the demo product it installs) in the Debian 11 root ROOT
# (scripts/debian11-root.sh): its C
# library is glibc 2.31 and it has no libstdc++ newer than GCC 10's. There is no display, as
# on a build server. Each check is one line below; a check's program runs in the root with
# a clean environment, its own /proc and nothing else of this machine.
# Every check runs and is reported, whatever failed before it; the last line counts them, and
# the script fails after it when one failed. So no -e: a failing command is a check's
# result, not the end of the run.
# Usage: tests/release/run-on-debian11.sh BUILD ROOT   (as root)
set -uo pipefail
[ $# -eq 2 ] || { echo "usage: $0 BUILD ROOT" >&2; exit 2; }
build=$(realpath "$1") || exit 2
root=$(realpath "$2") || exit 2
programs=$root/vorda-test
work=$(mktemp -d) || exit 2
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
output=$work/output
in_root() {
  unshare --mount --pid --fork --mount-proc="$root/proc" \
    chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 "$@"
}
report() {
  local status=$1 what=$2
  if [ "$status" -eq 0 ]; then
    passed=$((passed + 1)); echo "passed: $what"
  else
    failed=$((failed + 1)); echo "FAILED: $what"; sed 's/^/    /' "$output"
  fi
}
# expect_success WHAT COMMAND...: the command exits with 0 in the root.
expect_success() {
  local what=$1; shift
  local status=0
  in_root "$@" > "$output" 2>&1 || status=$?
  report "$status" "$what"
}
# expect_no_display WHAT COMMAND...: the program loads and ends with 1, saying that there
# is no display and how to install without one, and the loader names no missing library or
# symbol version.
expect_no_display() {
  local what=$1; shift
  local status=0
  in_root "$@" > "$output" 2>&1 || status=$?
  if [ "$status" -eq 1 ] && grep -q "No display found" "$output" &&
    grep -q -- "--silent --accept-licence" "$output" &&
    ! grep -qE 'error while loading|version .* not found' "$output"; then
    report 0 "$what"
  else
    echo "    (exit status $status)" >> "$output"
    report 1 "$what"
  fi
}
# expect_demo_report WHAT REPORT_IN_ROOT LINE...: the demo product, started in the root
# with VORDA_DEMO_REPORT=REPORT_IN_ROOT and the rest of the command, exits with 0 and its
# report holds every LINE.
expect_demo_report() {
  local what=$1 file=$2; shift 2
  local status=0 line
  local -a lines=()
  while [ "$1" != "--" ]; do lines+=("$1"); shift; done
  shift
  rm -f "$root$file"
  in_root VORDA_DEMO_REPORT="$file" "$@" > "$output" 2>&1 || status=$?
  if [ "$status" -ne 0 ] || [ ! -f "$root$file" ]; then
    echo "    (exit status $status; report $file $([ -f "$root$file" ] && echo written || echo missing))" >> "$output"
    report 1 "$what"
    return
  fi
  for line in "${lines[@]}"; do
    if ! grep -qxF -- "$line" "$root$file"; then
      { echo "    the report lacks: $line"; sed 's/^/    report: /' "$root$file"; } >> "$output"
      report 1 "$what"
      return
    fi
  done
  report 0 "$what"
}
# expect_same_tree WHAT DIR_IN_ROOT HOST_DIR [OWN_FILE...]: both trees hold the same files
# and bytes, but for the OWN_FILEs, which only DIR_IN_ROOT holds, at its top (what an
# installation leaves of its own beside the product).
expect_same_tree() {
  local what=$1 dir=$root$2 host=$3; shift 3
  local status=0 name
  local -a excluded=()
  : > "$output"
  for name in "$@"; do
    excluded+=(-x "$name")
    [ -f "$dir/$name" ] || { echo "$dir/$name is missing" >> "$output"; status=1; }
    [ ! -e "$host/$name" ] || { echo "$host/$name is not the installation's own" >> "$output"; status=1; }
  done
  diff -r "${excluded[@]}" "$dir" "$host" >> "$output" 2>&1 || status=1
  report "$status" "$what"
}
# expect_installer_with_stub WHAT INSTALLER_IN_ROOT STUB_IN_ROOT: the installer begins with
# the stub's bytes.
expect_installer_with_stub() {
  local status=0
  cmp -n "$(stat -c %s "$root$3")" "$root$2" "$root$3" > "$output" 2>&1 || status=$?
  report "$status" "$1"
}

# expect_host_success WHAT COMMAND...: the command exits with 0 on this machine.
expect_host_success() {
  local what=$1; shift
  local status=0
  "$@" > "$output" 2>&1 || status=$?
  report "$status" "$what"
}

rm -rf "$programs" "$root/tmp/vorda-test"
mkdir -p "$programs" "$root/tmp/vorda-test"
expect_host_success "the shipped programs are copied into the root" \
  cp "$build/release/vorda-pack" "$build/release/vorda-setup" \
  "$build/release/vorda-portable-start" "$build/vorda-demo-setup" "$programs/"
echo "Debian 11 root: $(in_root /lib/x86_64-linux-gnu/libc.so.6 | head -n1)"
t=/tmp/vorda-test
expect_success "the release link's start-up, unwinding and older imports" \
  /vorda-test/vorda-portable-start
expect_no_display "the demo installer loads and reports the missing display" \
  /vorda-test/vorda-demo-setup
expect_success "the demo installer checks itself" /vorda-test/vorda-demo-setup --check
expect_success "the demo installer installs unattended" \
  /vorda-test/vorda-demo-setup --silent --accept-licence --no-start --target $t/installed
expect_demo_report "the installed demo product starts and makes its program group" \
  $t/report "program=$t/installed/VORDA.exe" "argument=/cg" \
  "group=/root/.local/share/applications/V O R D A/VORDA Control.desktop" -- \
  $t/installed/VORDA.exe /cg
expect_success "vorda-pack list" /vorda-test/vorda-pack list /vorda-test/vorda-demo-setup
expect_success "vorda-pack test" /vorda-test/vorda-pack test /vorda-test/vorda-demo-setup
expect_success "vorda-pack extract" \
  /vorda-test/vorda-pack extract /vorda-test/vorda-demo-setup $t/extracted
expect_host_success "vorda-pack extract on this machine" \
  "$build/vorda-pack" extract "$build/vorda-demo-setup" "$work/extracted"
expect_same_tree "the extracted files are those extracted on this machine" \
  $t/extracted "$work/extracted"
expect_same_tree "the unattended installation wrote the same files" \
  $t/installed "$work/extracted" install-record.txt uninstall
expect_success "the installed uninstaller finds the installation intact" \
  $t/installed/uninstall --verify
expect_success "vorda-pack create with its default stub" \
  /vorda-test/vorda-pack create --keep vorda.cfg -o $t/repacked $t/extracted
expect_installer_with_stub "the default stub is the release stub" \
  $t/repacked /vorda-test/vorda-setup
expect_success "the repacked installer tests sound" /vorda-test/vorda-pack test $t/repacked

echo "debian 11: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
