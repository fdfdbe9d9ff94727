#!/usr/bin/env bash
# Writes THIRD-PARTY-NOTICES: the notices and licence texts of the
# libraries that the static programs carry, taken from the copyright files
# of the Debian packages they come from (/usr/share/doc/*/copyright) and
# the licence texts in /usr/share/common-licenses. Run it on a Debian
# machine with the Linux and the Windows tool chains installed, after a
# change of the libraries linked in, and commit the result; the build
# itself only copies the file.
# Usage: scripts/make-notices.sh [OUTPUT]   (default THIRD-PARTY-NOTICES)
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-THIRD-PARTY-NOTICES}

libc=/usr/share/doc/libc6/copyright
gcc=/usr/share/doc/gcc-12-base/copyright
mingw=/usr/share/doc/mingw-w64-common/copyright
for file in "$libc" "$gcc" "$mingw" /usr/share/common-licenses/GPL-3 /usr/share/common-licenses/LGPL-2.1; do
  [ -r "$file" ] || { echo "make-notices.sh: no $file (install libc6, gcc-12-base, mingw-w64-common)" >&2; exit 1; }
done

# The lines of `file` from the first line matching `from` up to the line
# before the first line after it matching `to`.
between() {
  awk -v from="$2" -v to="$3" 'on && $0 ~ to { exit } !on && $0 ~ from { on = 1 } on { print }' "$1"
}

# A stand-alone paragraph of a machine-readable copyright file (one that
# begins after a blank line, not a field of a Files paragraph): from the
# line `start` to the next blank line.
paragraph() {
  awk -v start="$2" '!on && $0 == start && previous == "" { on = 1 } on && /^$/ { exit } on { print } { previous = $0 }' "$1"
}

rule() { printf '\n%s\n\n' '========================================================================'; }

{
  cat <<'EOF'
Third-party notices for KESTAV1, KESTAV0 and kestavshow

The programs are linked statically: each program file carries a copy of
the parts it uses of the libraries below. The project's own code is under
the MIT licence (LICENSE); the libraries keep their own licences, whose
notices and texts follow.

Linux programs (Debian package, RPM package, Linux tarball):
  - the GNU C Library (glibc), from Debian's libc6-dev: GNU LGPL 2.1 or
    later, some parts under the permissive licences listed in its section;
  - the GCC run-time libraries libstdc++ and libgcc, from Debian's
    libstdc++-12-dev and libgcc-12-dev: GNU GPL 3 or later with the GCC
    Runtime Library Exception 3.1.

Windows programs (zip):
  - the mingw-w64 run-time (CRT) and its POSIX threads library
    winpthreads, from Debian's mingw-w64-x86-64-dev: ZPL 2.1, public
    domain, MIT (expat) and BSD-3-clause, as listed in their section;
  - the GCC run-time libraries libstdc++ and libgcc, from Debian's
    gcc-mingw-w64-x86-64-posix: GNU GPL 3 or later with the GCC Runtime
    Library Exception 3.1.

The GNU LGPL lets you change the C library and link the programs with
your version: docs/building.md, section "Rebuilding against another C
library", says how. The Debian package names the exact versions of the libraries
linked in, in its Built-Using field (dpkg-deb --field).
EOF
  rule
  echo "1. The GNU C Library (Linux programs): Debian's copyright file of libc6"
  echo
  cat "$libc"
  rule
  echo "2. The GCC run-time libraries libstdc++ and libgcc (all programs)"
  echo
  between "$gcc" '^GCC is Copyright' '^The libbacktrace library'
  between "$gcc" '^GCC RUNTIME LIBRARY EXCEPTION' '^libquadmath/'
  rule
  echo "3. The mingw-w64 run-time and winpthreads (Windows programs)"
  echo
  echo "From Debian's copyright file of mingw-w64, the parts that are linked in:"
  echo
  between "$mingw" '^Files: \*$' '^Files: mingw-w64-crt/crt/\*'
  paragraph "$mingw" 'Files: mingw-w64-crt/crt/*'
  echo
  between "$mingw" '^Files: mingw-w64-libraries/winpthreads/\*$' '^Files: mingw-w64-libraries/winpthreads/tests_pthread/\*'
  for license in expat BSD-3-clause public-domain; do
    paragraph "$mingw" "License: $license"
    echo
  done
  rule
  echo "Appendix A. The GNU General Public License, version 3"
  echo
  cat /usr/share/common-licenses/GPL-3
  rule
  echo "Appendix B. The GNU Lesser General Public License, version 2.1"
  echo
  cat /usr/share/common-licenses/LGPL-2.1
} >"$out"
echo "make-notices.sh: wrote $out ($(wc -l <"$out") lines)"
