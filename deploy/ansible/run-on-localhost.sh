#!/usr/bin/env bash
# Runs the example playbook against this machine (local connection, no SSH) with the demo
# installer, into a temporary folder: the first run must install and report a change, the
# second must find the installation intact and report none; a published digest that is not
# the installer's stops the play before anything is copied, and the removal must report a
# change and leave nothing of the installation in the folder; removing again is no change.
# Usage: deploy/ansible/run-on-localhost.sh [INSTALLER]   (default: build/vorda-demo-setup)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
vorda_install_missing_packages ansible-core
installer=$(realpath "${1:-build/vorda-demo-setup}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
target="$work/VORDA"
export ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false \
  ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=false ANSIBLE_LOCAL_TEMP="$work/ansible-tmp" \
  ANSIBLE_REMOTE_TEMP="$work/ansible-tmp"
play() {
  ansible-playbook -i localhost, -c local deploy/ansible/install-vorda.yml \
    -e "vorda_installer=$installer" -e "vorda_target=$target" \
    -e "vorda_remote_installer=$work/VORDA-setup" -e "vorda_log=$work/install.log" \
    -e "vorda_uninstall_log=$work/uninstall.log" \
    -e "ansible_python_interpreter=$(command -v python3)" "$@"
}
recap() { grep -o 'changed=[0-9]*' <<< "$1" | head -1; }
# Runs the playbook with "$@" and expects the recap's change count $1 (described by $2).
run() {
  local expected=$1 what=$2 output
  shift 2
  output=$(play "$@") || { echo "$output"; echo "the playbook failed ($what)"; exit 1; }
  echo "$what: $(recap "$output")"
  [ "$(recap "$output")" = "changed=$expected" ] ||
    { echo "$output"; echo "expected changed=$expected ($what)"; exit 1; }
}

# A digest that is not the installer's stops the play on the control node: nothing copied.
digest=$(sha256sum "$installer" | cut -d' ' -f1)
wrong=$(printf '%064d' 0)
if output=$(play -e "vorda_sha256=$wrong"); then
  echo "$output"; echo "the playbook ran with a wrong digest"; exit 1
fi
grep -q "not the published $wrong: nothing copied" <<< "$output" ||
  { echo "$output"; echo "no digest mismatch reported"; exit 1; }
[ ! -e "$work/VORDA-setup" ] && [ ! -e "$target" ] || { echo "copied despite the mismatch"; exit 1; }
echo "wrong digest: refused before the copy"

run 2 "install (copy and install)" -e "vorda_sha256=$digest"
[ -f "$target/VORDA.exe" ] || { echo "not installed"; exit 1; }
grep -q "outcome installed, exit status 0" "$work/install.log"
"$work/VORDA-setup" --verify --target "$target" > /dev/null
# The playbook keeps no stamp of its own in the folder: verify alone decides.
if ls -A "$target" | grep -q '^\.'; then echo "a file of the playbook's in $target"; exit 1; fi

run 0 "second run"

run 1 "removal" -e vorda_state=absent -e vorda_purge=true
grep -q "outcome removed, exit status 0" "$work/uninstall.log"
# The installation made the folder, so with every file of it gone the folder goes too.
if [ -e "$target" ]; then echo "left in $target:"; ls -lAR "$target"; exit 1; fi

run 0 "removal again" -e vorda_state=absent
echo "ansible example: installed once, unchanged on the second run, removed"
