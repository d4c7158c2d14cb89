#!/usr/bin/env bash
# Starts INSTALLER on the current display and fails unless its language chooser window
# ("VORDA-Control V0.95Demo Installation") is mapped within 20 seconds. Ends the installer
# either way; nothing is installed, as the chooser is never answered.
# Usage: check-window-shows.sh INSTALLER
set -euo pipefail
installer=$1
title='VORDA-Control V0.95Demo Installation'
"$installer" &
pid=$!
trap 'kill "$pid" 2> /dev/null || true; wait "$pid" 2> /dev/null || true' EXIT
for _ in $(seq 200); do
  if ! kill -0 "$pid" 2> /dev/null; then
    echo "$installer ended before its window showed"; exit 1
  fi
  if xwininfo -root -tree | grep -qF "\"$title\""; then
    echo "the window \"$title\" shows"; exit 0
  fi
  sleep 0.1
done
echo "no window \"$title\" within 20 seconds"
exit 1
