#!/usr/bin/env bash
# Fails unless the program needs, at run time, only the C and C++ runtime and the X11
# client libraries (with their own dependencies), and no FLTK library.
# Usage: check-runtime-libraries.sh PROGRAM [extra allowed library name patterns...]
set -euo pipefail
program=$1; shift
allowed='^(libc|libm|libstdc\+\+|libgcc_s|libX11|libXext|libXft|libXrender|libXcursor|libXfixes|libXinerama|libfontconfig)\.so'
for extra in "$@"; do allowed="$allowed|^($extra)\\.so"; done

status=0
while read -r library; do
  if ! [[ $library =~ $allowed ]]; then
    echo "unexpected run-time library: $library"
    status=1
  fi
done < <(readelf -d "$program" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')

resolved=$(ldd "$program")
if grep -qi 'fltk' <<<"$resolved"; then
  echo "FLTK is loaded at run time:"; grep -i fltk <<<"$resolved"; status=1
fi
if grep -q 'not found' <<<"$resolved"; then
  echo "missing libraries:"; grep 'not found' <<<"$resolved"; status=1
fi
[ $status -eq 0 ] && echo "run-time libraries: $(readelf -d "$program" | sed -n 's/.*\[\(.*\)\]/\1/p' | tr '\n' ' ')"
exit $status
