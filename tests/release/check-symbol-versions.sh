#!/usr/bin/env bash
# Fails unless every PROGRAM starts on glibc 2.28 with only the X client libraries beside
# the C library: reads the symbol versions each one needs and the libraries it names, and
# fails on a glibc version above 2.28, on any libstdc++ (GLIBCXX, CXXABI) or libgcc (GCC)
# version, and on any library outside the list below.
# Usage: check-symbol-versions.sh PROGRAM...
set -euo pipefail
newest_allowed=2.28
allowed='^(libc\.so\.6|libm\.so\.6|libdl\.so\.2|libpthread\.so\.0|ld-linux-x86-64\.so\.2|libX11\.so\.6|libXext\.so\.6|libXft\.so\.2|libXrender\.so\.1|libXcursor\.so\.1|libXfixes\.so\.3|libXinerama\.so\.1|libfontconfig\.so\.1)$'

status=0
for program in "$@"; do
  failed=0
  # The version-needs section: which versions of which library the program asks for.
  versions=$(readelf -V --wide "$program" | sed -n 's/.*Name: \([^ ]*\).*/\1/p' | sort -u)
  [ -n "$versions" ] || { echo "$program: no symbol versions found"; failed=1; }
  newest=2.2.5
  for version in $versions; do
    case $version in
      GLIBC_PRIVATE) echo "$program: needs GLIBC_PRIVATE"; failed=1 ;;
      GLIBC_[0-9]*)
        number=${version#GLIBC_}
        if [ "$(printf '%s\n%s\n' "$number" "$newest_allowed" | sort -V | tail -n1)" != "$newest_allowed" ]; then
          echo "$program: needs $version, newer than GLIBC_$newest_allowed:"
          objdump -T "$program" | grep -F "($version)" | sed 's/^/    /'
          failed=1
        fi
        newest=$(printf '%s\n%s\n' "$number" "$newest" | sort -V | tail -n1) ;;
      GLIBCXX_* | CXXABI_* | GCC_*)
        echo "$program: needs $version (libstdc++ and libgcc must be linked in)"; failed=1 ;;
    esac
  done
  while read -r library; do
    if ! [[ $library =~ $allowed ]]; then
      echo "$program: needs the library $library"
      failed=1
    fi
  done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
  if [ $failed -eq 0 ]; then
    echo "$program: newest glibc version GLIBC_$newest; libraries:" \
      "$(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
  fi
  status=$((status | failed))
done
exit $status
