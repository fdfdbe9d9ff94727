#!/usr/bin/env bash
# Checks the packages as a user meets them: builds the default preset if
# needed, checks the manual pages, makes the Debian package, installs it
# with apt-get, runs KESTAV1 and KESTAV0 from PATH on the bundled example,
# finds the manual pages with man, removes the package and checks that its
# files are gone. With a Windows build in build/windows, also makes its zip.
# Run as root: it installs and removes the package kestav.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() {
  echo "package.sh: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs and removes the package)"
# file and dpkg-shlibdeps for CPack's dependency list; man and groff for the pages.
scripts/ensure-tools.sh file dpkg-dev man-db groff-base

export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
build="$root/build/default"
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"
echo "kestav $version"

# Prints its standard error, and fails, if a command wrote any.
no_warnings() {
  local what=$1 output
  shift
  output=$("$@" 2>&1 >/dev/null) || fail "$what failed: $output"
  [ -z "$output" ] || fail "$what warns:"$'\n'"$output"
}

echo "== manual pages"
for page in kestav1 kestav0; do
  file="$build/man/$page.1"
  grep -q "^\.TH ${page^^} 1 .*\"kestav $version\"" "$file" || fail "$file does not show version $version"
  no_warnings "groff on $page.1" groff -ww -man -z "$file"
  no_warnings "man on $page.1" env MANWIDTH=80 man --warnings -l "$file"
  echo "$page.1: no warnings"
done

echo "== Debian package"
(cd "$build" && cpack -G DEB >/dev/null)
arch=$(dpkg --print-architecture)
deb="$build/kestav_${version}_${arch}.deb"
[ -f "$deb" ] || fail "cpack made no $deb"
dpkg-deb --field "$deb" Package Version Architecture Section Priority Maintainer
[ "$(dpkg-deb --field "$deb" Section)" = utils ] || fail "section is not utils"
[ "$(dpkg-deb --field "$deb" Version)" = "$version" ] || fail "package version is not $version"
[ -n "$(dpkg-deb --field "$deb" Maintainer)" ] || fail "no maintainer"
# Depends lists what the programs load: nothing when they are linked
# statically, the C and C++ run-time libraries otherwise.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: ${depends:-(none)}"
if readelf --dynamic "$build/listbuild/KESTAV1" | grep -q NEEDED; then
  [[ "$depends" == *libc6* ]] || fail "dynamically linked programs, but Depends is '$depends'"
else
  [ -z "$depends" ] || fail "statically linked programs, but Depends is '$depends'"
fi

export DEBIAN_FRONTEND=noninteractive
installed() { [ "$(dpkg-query -W -f='${Status}' kestav 2>/dev/null)" = "install ok installed" ]; }
if installed; then apt-get remove -y -qq kestav >/dev/null; fi

scratch=$(mktemp -d)
chmod 755 "$scratch"  # apt's own user reads the package from here
cleanup() {
  if installed; then apt-get remove -y -qq kestav >/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT
cp "$deb" "$scratch/"
chmod 644 "$scratch/$(basename "$deb")"
apt-get install -y -qq "$scratch/$(basename "$deb")" >/dev/null
installed || fail "the package did not install"
mapfile -t files < <(dpkg-query -L kestav)
echo "installed: $(command -v KESTAV1) $(command -v KESTAV0)"
[ "$(command -v KESTAV1)" = /usr/bin/KESTAV1 ] || fail "KESTAV1 is not /usr/bin/KESTAV1"
[ "$(command -v KESTAV0)" = /usr/bin/KESTAV0 ] || fail "KESTAV0 is not /usr/bin/KESTAV0"
[ "$(readlink /usr/bin/kestav1)" = KESTAV1 ] || fail "kestav1 does not point at KESTAV1"
[ "$(readlink /usr/bin/kestav0)" = KESTAV0 ] || fail "kestav0 does not point at KESTAV0"

# One record of a list file: the text, NUL bytes up to 66.
list_record() {
  printf '%s' "$1"
  head -c $((66 - ${#1})) /dev/zero
}

echo "== the installed programs on the bundled example"
mkdir "$scratch/run"
cd "$scratch/run"
cp /usr/share/doc/kestav/examples/FLISTABC.WRK .

status=0
output=$(KESTAV1 ABC 2>&1) || status=$?
[ -z "$output" ] || fail "KESTAV1 printed: $output"
[ "$status" -eq 4 ] || fail "KESTAV1 ABC ended with $status, not 4"
# The four upper-case .GIF paths, each as a path record and a name record;
# lines end with CR, LF comes between them, 0x1A ends the file.
{
  list_record 'C:\PICS\CAT.GIF'; printf '\r\n'
  list_record 'CAT.GIF'; printf '\r\n'
  list_record 'C:\PICS\HOLIDAY\BEACH.GIF'; printf '\r\n'
  list_record 'BEACH.GIF'; printf '\r\n'
  list_record 'C:\DOCS\LOGO.GIF'; printf '\r\n'
  list_record 'LOGO.GIF'; printf '\r\n'
  list_record 'C:LOGO.GIF'; printf '\r\n'
  list_record 'C:LOGO.GIF'; printf '\r\032'
} >expected.abc
cmp expected.abc kestavl.abc || fail "kestavl.abc differs from the expected list"
echo "KESTAV1 ABC: status 4, kestavl.abc $(wc -c <kestavl.abc) bytes as expected"

status=0
output=$(KESTAV0 XYZ hello 2>&1) || status=$?
[ -z "$output" ] || fail "KESTAV0 printed: $output"
[ "$status" -eq 0 ] || fail "KESTAV0 XYZ hello ended with $status, not 0"
# The blank stays a blank, h e l l o become 30 CB D5 D5 3A in the program's
# fixed table; NUL up to 63 bytes, then CR and 0x1A.
{
  printf '\x20\x30\xcb\xd5\xd5\x3a'
  head -c 57 /dev/zero
  printf '\r\032'
} >expected.xyz
cmp expected.xyz kestavl.xyz || fail "kestavl.xyz differs from the expected entry"
echo "KESTAV0 XYZ hello: status 0, kestavl.xyz $(wc -c <kestavl.xyz) bytes as expected"

# The lower-case name runs the same program.
rm kestavl.abc
status=0
kestav1 ABC || status=$?
[ "$status" -eq 4 ] && cmp -s expected.abc kestavl.abc || fail "kestav1 ABC did not run KESTAV1"
echo "kestav1 ABC: status 4"
cd "$root"

echo "== installed manual pages"
for page in kestav1 kestav0; do
  where=$(man -w "$page") || fail "man -w $page finds no page"
  [ "$where" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page gives $where"
  no_warnings "man $page" env MANWIDTH=80 man --warnings "$page"
  echo "man -w $page: $where"
done

echo "== removal"
apt-get remove -y -qq kestav >/dev/null
! installed || fail "the package is still installed"
for f in "${files[@]}"; do
  case "$f" in
    /usr/share/doc/kestav*|/usr/bin/*|/usr/share/man/man1/*) [ ! -e "$f" ] && [ ! -L "$f" ] || fail "$f is left after removal" ;;
  esac
done
echo "removed: no file of the package is left"

# The Windows build, where there is one: its zip with the two .exe files.
# KESTAV_WINDOWS_BUILD names another build folder of the windows preset.
windows="${KESTAV_WINDOWS_BUILD:-$root/build/windows}"
if [ -n "$(find "$windows" -name KESTAV1.exe 2>/dev/null)" ] && [ -n "$(find "$windows" -name KESTAV0.exe 2>/dev/null)" ]; then
  echo "== Windows zip"
  cmake "$windows" >/dev/null  # takes in Packaging.cmake if the build predates it
  (cd "$windows" && cpack -G ZIP >/dev/null)
  zip="$windows/kestav-$version-win64.zip"
  [ -f "$zip" ] || fail "cpack made no $zip"
  contents=$(cmake -E tar tf "$zip")
  echo "$contents"
  for member in bin/KESTAV1.exe bin/KESTAV0.exe README.md docs/file-formats.md; do
    grep -qx "kestav-$version-win64/$member" <<<"$contents" || fail "$member is not in $zip"
  done
fi
echo "package.sh: all checks passed"
