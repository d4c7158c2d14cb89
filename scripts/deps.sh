# Sourced by test.sh and demo.sh: installs the Debian packages the project needs that are
# missing (apt-get as root, through sudo otherwise; nothing when all are there).

VORDA_PACKAGES=(
  cmake ninja-build g++ pkg-config
  clang libclang-rt-14-dev clang-format
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libfltk1.3-dev libx11-dev libxft-dev libxinerama-dev libxfixes-dev libxcursor-dev
  libxrender-dev libxext-dev libfontconfig1-dev libfreetype-dev zlib1g-dev fonts-dejavu-core
  xvfb xauth x11-utils binutils
  mscompress libmspack-dev
  gzip zstd time desktop-file-utils strace
  debootstrap
)

vorda_install_missing_packages() {
  local missing=() pkg
  for pkg in "${VORDA_PACKAGES[@]}" "$@"; do
    if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "Installing missing packages: ${missing[*]}"
  local sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}
