#!/usr/bin/env bash
# Makes a minimal Debian 11 root (glibc 2.31) in ROOT with debootstrap, for running the
# shipped Linux programs on the oldest C library they must start on: the base system and
# the X client libraries the installer loads, nothing else. Kept between runs; made again
# only when missing, unfinished, or made with another package list.
# Usage: scripts/debian11-root.sh ROOT   (as root; VORDA_DEBIAN_MIRROR names another mirror)
set -euo pipefail
root=$1
mirror=${VORDA_DEBIAN_MIRROR:-http://deb.debian.org/debian}
packages=libx11-6,libxext6,libxft2,libxrender1,libxcursor1,libxfixes3,libxinerama1,libfontconfig1
stamp=$root/.vorda-root

if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "bullseye $packages" ]; then
  echo "Debian 11 root: $root (kept)"
  exit 0
fi
rm -rf "$root"
mkdir -p "$(dirname "$root")"
echo "Debian 11 root: making $root"
debootstrap --variant=minbase --include="$packages" bullseye "$root" "$mirror"
# Only the finished root gets the stamp: an interrupted run starts again.
echo "bullseye $packages" > "$stamp"
echo "Debian 11 root: ready"
