#!/usr/bin/env bash
# Runs the example playbook against this machine (local connection, no SSH) with the demo
# installer, into a temporary folder: the first run must install and report a change, the
# second must report none, and the installed files must be there.
# Usage: deploy/ansible/run-on-localhost.sh [INSTALLER]   (default: build/vorda-demo-setup)
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/deps.sh
vorda_install_missing_packages ansible-core
installer=$(realpath "${1:-build/vorda-demo-setup}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export ANSIBLE_LOCALHOST_WARNING=false ANSIBLE_INVENTORY_UNPARSED_WARNING=false \
  ANSIBLE_NOCOLOR=1 ANSIBLE_RETRY_FILES_ENABLED=false ANSIBLE_LOCAL_TEMP="$work/ansible-tmp" \
  ANSIBLE_REMOTE_TEMP="$work/ansible-tmp"
play() {
  ansible-playbook -i localhost, -c local deploy/ansible/install-vorda.yml \
    -e "vorda_installer=$installer" -e "vorda_target=$work/VORDA" \
    -e "vorda_remote_installer=$work/VORDA-setup" -e "vorda_log=$work/install.log" \
    -e "ansible_python_interpreter=$(command -v python3)"
}
first=$(play) || { echo "$first"; exit 1; }
second=$(play) || { echo "$second"; exit 1; }
recap() { grep -o 'changed=[0-9]*' <<< "$1" | head -1; }
echo "first run: $(recap "$first"), second run: $(recap "$second")"
[ "$(recap "$first")" = "changed=2" ] || { echo "$first"; echo "expected: copy and install"; exit 1; }
[ "$(recap "$second")" = "changed=0" ] || { echo "$second"; echo "expected: no change"; exit 1; }
[ -f "$work/VORDA/VORDA.exe" ] || { echo "not installed"; exit 1; }
grep -q "outcome installed, exit status 0" "$work/install.log"
echo "ansible example: installed once, unchanged on the second run"
