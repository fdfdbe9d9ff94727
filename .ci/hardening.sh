#!/usr/bin/env bash
# Checks that the programs are built hardened: on Linux static PIE with
# read-only relocations, immediate binding, stack protector and
# control-flow protection; on Windows with ASLR over the whole 64-bit
# address space and DEP, and without a link time stamp.
# Usage: .ci/hardening.sh [LINUX_BUILD [WINDOWS_BUILD]]
# (default build/default and build/windows; the Windows build is checked
# when it holds the programs, and not at all when WINDOWS_BUILD is empty).
# A Linux cross build (build/linux-arm64) is read with its own objdump.
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib.sh
. .ci/lib.sh

# hardening-check comes with devscripts; objdump with binutils.
scripts/ensure-tools.sh devscripts binutils

linux=${1:-build/default}
windows=${2-build/windows}
programs=(listbuild/KESTAV1 entrywrite/KESTAV0 listshow/kestavshow)
# The build's own objdump, which can disassemble its target's code.
objdump=$(sed -n 's/^CMAKE_OBJDUMP:FILEPATH=//p' "$linux/CMakeCache.txt" 2>/dev/null)
[ -n "$objdump" ] || objdump=objdump

# What hardening-check cannot see in a static program is checked below
# from the code itself: the stack protector and the checked libc calls of a
# static program are defined in it, not imported, which is all it looks
# for; and the control-flow marking of the whole program needs every
# object linked in to carry it, which Debian's C start-up files do not
# (the compiler has still put the landing pads into the project's code).
echo "== Linux programs in $linux"
for program in "${programs[@]}"; do
  file="$linux/$program"
  [ -x "$file" ] || fail "no $file (build the default preset first)"
  # A static PIE: position-independent, and no loader. A toolchain that
  # cannot link a static PIE gives a plain static program.
  header=$(readelf --file-header "$file")
  dynamic=$(readelf --dynamic "$file")
  static=$(sed -n 's/^KESTAV_STATIC_PROGRAMS:BOOL=//p' "$linux/CMakeCache.txt")
  skip=(--nostackprotector --nofortify --nocfprotection)
  checked="RELRO, BIND_NOW"
  if [ "$static" != ON ] || grep -q '^KESTAV_HAVE_STATIC_PIE:INTERNAL=1$' "$linux/CMakeCache.txt"; then
    grep -q 'Type: *DYN' <<<"$header" || fail "$file is not position-independent"
    grep -q 'FLAGS_1.*PIE' <<<"$dynamic" || fail "$file is not marked PIE"
  else
    # It has no dynamic section, so nothing is bound at run time at all.
    echo "$program: the toolchain links no static PIE; a plain static program"
    skip+=(--nopie --nobindnow)
    checked="RELRO"
  fi
  # For a cross build its objdump (the build machine's) says it cannot
  # read the code; that is what the check of the code below is for.
  hardening-check "${skip[@]}" "$file" 2> >(grep -v "can't disassemble for architecture" >&2) ||
    fail "hardening-check finds $file lacking"
  if [ "$static" = ON ]; then
    ! readelf --program-headers "$file" | grep -q INTERP || fail "$file needs a loader, it is not static"
    ! grep -q NEEDED <<<"$dynamic" || fail "$file loads libraries, it is not static"
  fi

  # The project's own functions (namespace runsupport and the programs'
  # own, which the link-time optimisation folds into main and runsupport)
  # call the stack protector's failure routine, and those whose address is
  # taken begin with a landing pad for indirect branches.
  # (call on x86-64, bl on ARM64)
  code=$("$objdump" -d --no-show-raw-insn -C "$file" |
         awk '/^[0-9a-f]+ <.*>:$/ { own = ($0 ~ /<(runsupport|listbuild|entrywrite|listshow)::|<main>/); first = 1; next }
              own && first && NF { print "entry " $2; first = 0 }
              own && /(call|bl)[ \t].*<__stack_chk_fail/ { print "guard" }')
  functions=$(grep -c '^entry' <<<"$code" || true)
  landing=$(grep -c '^entry endbr64' <<<"$code" || true)
  guards=$(grep -c '^guard' <<<"$code" || true)
  [ "$functions" -gt 0 ] || fail "$file: none of the project's functions found (stripped?)"
  [ "$guards" -gt 0 ] || fail "$file: no function of the project checks its stack"
  # Only where the compiler has -fcf-protection (x86). Functions that are
  # only ever called directly need no landing pad and get none.
  if grep -q '^kestav_cxx_has_fcf_protection:INTERNAL=1$' "$linux/CMakeCache.txt"; then
    [ "$landing" -gt 0 ] || fail "$file: none of the project's $functions functions begins with endbr64"
  fi
  echo "$program: $(file -b "$file" | cut -d, -f1,4); $checked; $guards stack checks;" \
       "$landing of $functions functions with endbr64"
done

# The checked libc calls come from the headers: the programs are compiled
# with _FORTIFY_SOURCE.
for program in "${programs[@]}"; do
  flags="$linux/$(dirname "$program")/CMakeFiles/$(basename "$program").dir/flags.make"
  grep -q -- '-D_FORTIFY_SOURCE=' "$flags" || fail "$program is not compiled with _FORTIFY_SOURCE ($flags)"
done
echo "_FORTIFY_SOURCE: in the flags of each program"

if [ -n "$windows" ] && [ -x "$windows/listbuild/KESTAV1.exe" ]; then
  echo "== Windows programs in $windows"
  for program in "${programs[@]}"; do
    file="$windows/$program.exe"
    [ -f "$file" ] || fail "no $file"
    header=$(x86_64-w64-mingw32-objdump -p "$file")
    characteristics=$(sed -n 's/^DllCharacteristics[[:space:]]*//p' <<<"$header")
    for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
      grep -q "^[[:space:]]*$flag\$" <<<"$header" || fail "$file lacks $flag (DllCharacteristics $characteristics)"
    done
    stamp=$(sed -n 's/^Time\/Date[[:space:]]*//p' <<<"$header")
    [[ "$stamp" == *1970* ]] || fail "$file carries the link time $stamp"
    # Without relocations the loader could not move it, whatever the flags say.
    x86_64-w64-mingw32-objdump -h "$file" | grep -q ' \.reloc ' || fail "$file has no .reloc section"
    echo "$program.exe: DllCharacteristics $characteristics: HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT, no time stamp"
  done
fi
echo "hardening.sh: all checks passed"
