#!/usr/bin/env bash
# The manual pages as they are installed: installs the default build under
# a scratch DESTDIR with the prefix /usr/local and checks each page there.
# It must name the install's own paths (none of another prefix, no
# placeholder left), have its sections in the order of man-pages(7), say
# what it reads from the environment, where to report bugs and where
# security problems, render without a warning from groff, and have no line
# wider than 80 columns at MANWIDTH=80.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-tools.sh man-db groff-base

cmake --preset default >/dev/null
cmake --build --preset default --target KESTAV1 KESTAV0 kestavshow >/dev/null
bug_report=$(sed -n 's/^KESTAV_BUG_REPORT:STRING=//p' build/default/CMakeCache.txt)
security_contact=$(sed -n 's/^KESTAV_SECURITY_CONTACT:STRING=//p' build/default/CMakeCache.txt)

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
prefix=/usr/local
DESTDIR="$stage" cmake --install build/default --prefix "$prefix" >/dev/null
man1="$stage$prefix/share/man/man1"

# man-pages(7): the conventional sections, in their order.
order=(NAME SYNOPSIS CONFIGURATION DESCRIPTION OPTIONS "EXIT STATUS" "RETURN VALUE" ERRORS
       ENVIRONMENT FILES ATTRIBUTES VERSIONS STANDARDS HISTORY NOTES CAVEATS BUGS EXAMPLES
       AUTHORS "REPORTING BUGS" COPYRIGHT "SEE ALSO")
rank() {
  local i
  for i in "${!order[@]}"; do
    [ "${order[$i]}" = "$1" ] && { echo "$i"; return; }
  done
  echo -1
}

status=0
fail() { echo "$page: $*" >&2; status=1; }
for page in kestav1.1 kestav0.1 kestavshow.1; do
  file="$man1/$page"
  [ -f "$file" ] || { fail "not installed"; continue; }
  if grep -n '@[A-Z_]*@' "$file"; then fail "a placeholder is left"; fi
  if grep -n '/share/doc/' "$file" | grep -v "$prefix/share/doc/kestav"; then
    fail "names a documentation path outside $prefix"
  fi
  grep -q "$prefix/share/doc/kestav" "$file" || fail "names no documentation path of the install"

  last=-1
  while IFS= read -r section; do
    r=$(rank "$section")
    [ "$r" -ge 0 ] || { fail "section \"$section\" is not one of man-pages(7)"; continue; }
    [ "$r" -gt "$last" ] || fail "section \"$section\" is out of the order of man-pages(7)"
    last=$r
  done < <(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$file")
  for needed in "EXIT STATUS" ENVIRONMENT FILES "REPORTING BUGS"; do
    grep -qx "\.SH $needed" "$file" || fail "has no section $needed"
  done
  grep -qF "$bug_report" "$file" || fail "does not name the bug address $bug_report"
  grep -A1 'security problem privately' "$file" | grep -qF "$security_contact" ||
    fail "does not name the security contact $security_contact"

  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "groff warns: $warnings"
  # Rendered in UTF-8, as most terminals show it; the width is counted in
  # characters, so a hyphen of three bytes is one column.
  wide=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null |
         while IFS= read -r line; do [ "${#line}" -le 80 ] || printf '%s\n' "$line"; done)
  [ -z "$wide" ] || fail "lines wider than 80 columns at MANWIDTH=80:"$'\n'"$wide"
done
[ "$status" -eq 0 ] && echo "manual pages: install paths, sections, 80 columns: all good"
exit "$status"
