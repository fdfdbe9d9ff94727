#!/usr/bin/env bash
# Checks the packages as a user meets them: builds the default preset if
# needed, checks the manual pages, makes the Debian package and has lintian
# check it, installs it with apt-get, runs the three programs from PATH on
# the bundled example, finds the manual pages with man, removes the package
# and checks that nothing of it is left. Then makes the RPM package, has
# rpmlint check it and installs and removes it in a scratch root with rpm;
# makes the Linux tarball and runs the programs from where it is unpacked.
# With a Windows build in build/windows, also makes its zip. Every package
# carries the third-party notices. Last, all the packages go to build/dist
# with a SHA256SUMS file, which is verified.
# Run as root: it installs and removes the package kestav.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=lib.sh
. .ci/lib.sh

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs and removes the package)"
# file and dpkg-shlibdeps for CPack's dependency list; man and groff for the
# pages; lintian for Debian's policy checks.
# rpm for rpmbuild (CPack's RPM generator) and rpm itself, rpmlint for its
# checks; devscripts for hardening-check.
scripts/ensure-tools.sh file dpkg-dev man-db groff-base lintian rpm rpmlint devscripts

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
for page in kestav1 kestav0 kestavshow; do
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
[ "$(dpkg-deb --field "$deb" Priority)" = optional ] || fail "priority is not optional"
[ -n "$(dpkg-deb --field "$deb" Maintainer)" ] || fail "no maintainer"
maintainer=$(sed -n 's/^KESTAV_PACKAGE_MAINTAINER:STRING=//p' "$build/CMakeCache.txt")
[ "$(dpkg-deb --field "$deb" Maintainer)" = "$maintainer" ] || fail "the maintainer is not KESTAV_PACKAGE_MAINTAINER ($maintainer)"
homepage=$(sed -n 's/^KESTAV_HOMEPAGE:STRING=//p' "$build/CMakeCache.txt")
[ -n "$homepage" ] || fail "no KESTAV_HOMEPAGE in $build/CMakeCache.txt"
[ "$(dpkg-deb --field "$deb" Homepage)" = "$homepage" ] || fail "the Homepage is not KESTAV_HOMEPAGE ($homepage)"
# Depends lists what the programs load: nothing when they are linked
# statically, the C and C++ run-time libraries otherwise.
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: ${depends:-(none)}"
if readelf --dynamic "$build/listbuild/KESTAV1" | grep -q NEEDED; then
  [[ "$depends" == *libc6* ]] || fail "dynamically linked programs, but Depends is '$depends'"
else
  [ -z "$depends" ] || fail "statically linked programs, but Depends is '$depends'"
fi

# Static programs name the source packages of the libraries they carry,
# with the versions installed on this machine.
built_using=$(dpkg-deb --field "$deb" Built-Using)
echo "Built-Using: ${built_using:-(none)}"
if ! readelf --dynamic "$build/listbuild/KESTAV1" | grep -q NEEDED; then
  compiler=$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$build/CMakeCache.txt")
  for library in libc.a libstdc++.a; do
    owner=$(dpkg-query --search "$(realpath "$("$compiler" -print-file-name=$library)")" | cut -d: -f1)
    source=$(dpkg-query --show --showformat='${source:Package} (= ${source:Version})' "$owner")
    [[ "$built_using" == *"$source"* ]] || fail "Built-Using '$built_using' lacks $source, whose $library is linked in"
  done
else
  [ -z "$built_using" ] || fail "dynamically linked programs, but Built-Using is '$built_using'"
fi

contents=$(dpkg-deb --fsys-tarfile "$deb" | tar -t)
for member in ./usr/share/doc/kestav/copyright ./usr/share/doc/kestav/changelog.gz \
              ./usr/share/doc/kestav/THIRD-PARTY-NOTICES \
              ./usr/share/man/man1/kestavshow.1.gz ./usr/bin/kestavshow; do
  grep -qx -- "$member" <<<"$contents" || fail "$member is not in the package"
done
! grep -q '^\./usr/share/man/.*\.1$' <<<"$contents" || fail "a manual page is not compressed"
! grep -qx './usr/share/doc/kestav/LICENSE' <<<"$contents" || fail "the licence is not only in the copyright file"
unpacked=$(mktemp -d)
dpkg-deb --extract "$deb" "$unpacked"
# Installed-Size as dpkg-gencontrol counts it: each file and link its size
# in KiB rounded up, each directory 1 KiB.
counted=$(find "$unpacked" \( -type d -printf '1024\n' \) -o -printf '%s\n' | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
[ "$(dpkg-deb --field "$deb" Installed-Size)" = "$counted" ] ||
  fail "Installed-Size is $(dpkg-deb --field "$deb" Installed-Size) KiB, the files take $counted"
echo "Installed-Size: $counted KiB, as the files take"
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
  "$unpacked/usr/share/doc/kestav/copyright" || fail "the copyright file is not in the machine-readable format"
zcat "$unpacked/usr/share/doc/kestav/changelog.gz" | head -n 1 | grep -q "^kestav ($version) " ||
  fail "changelog.gz does not begin with version $version"
cmp "$unpacked/usr/share/doc/kestav/THIRD-PARTY-NOTICES" THIRD-PARTY-NOTICES ||
  fail "the package's THIRD-PARTY-NOTICES is not the project's"
for program in KESTAV1 KESTAV0 kestavshow; do
  file "$unpacked/usr/bin/$program" | grep -q ', stripped' || fail "$program is not stripped"
  ! readelf --section-headers "$unpacked/usr/bin/$program" | grep -q ' \.comment ' || fail "$program keeps .comment"
done
rm -rf "$unpacked"

echo "== lintian"
check_with_lintian "$deb"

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
echo "installed: $(command -v KESTAV1) $(command -v KESTAV0) $(command -v kestavshow)"
for program in KESTAV1 KESTAV0 kestavshow; do
  [ "$(command -v $program)" = "/usr/bin/$program" ] || fail "$program is not /usr/bin/$program"
  shown=$($program --version) || fail "$program --version ended with $?"
  [ "$(head -n 1 <<<"$shown")" = "$program (kestav) $version" ] ||
    fail "$program --version printed '$shown'"
  $program --help | head -n 1 | grep -q "^Usage: $program " || fail "$program --help prints no usage"
  echo "$program --version: $shown"
done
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

# The viewer shows both files, and writes nothing.
before=$(ls -l --time-style=full-iso)
shown=$(kestavshow ABC) || fail "kestavshow ABC ended with $?"
expected=$(printf '%s\t%s\n' 'C:\PICS\CAT.GIF' CAT.GIF 'C:\PICS\HOLIDAY\BEACH.GIF' BEACH.GIF \
                               'C:\DOCS\LOGO.GIF' LOGO.GIF C:LOGO.GIF C:LOGO.GIF)
[ "$shown" = "$expected" ] || fail "kestavshow ABC printed:"$'\n'"$shown"
shown=$(kestavshow XYZ) || fail "kestavshow XYZ ended with $?"
[ "$shown" = " hello" ] || fail "kestavshow XYZ printed '$shown'"
status=0
kestavshow FLISTABC.WRK >/dev/null 2>&1 || status=$?
[ "$status" -eq 2 ] || fail "kestavshow on the scan file ended with $status, not 2"
[ "$(ls -l --time-style=full-iso)" = "$before" ] || fail "kestavshow changed the directory"
echo "kestavshow ABC: the four paths; kestavshow XYZ: ' hello'; the scan file: status 2"

# The lower-case name runs the same program.
rm kestavl.abc
status=0
kestav1 ABC || status=$?
if [ "$status" -ne 4 ] || ! cmp -s expected.abc kestavl.abc; then fail "kestav1 ABC did not run KESTAV1"; fi
echo "kestav1 ABC: status 4"
cd "$root"

echo "== installed manual pages"
for page in kestav1 kestav0 kestavshow KESTAV1 KESTAV0; do
  where=$(man -w "$page") || fail "man -w $page finds no page"
  [ "$(readlink -f "$where")" = "/usr/share/man/man1/${page,,}.1.gz" ] || fail "man -w $page gives $where"
  no_warnings "man $page" env MANWIDTH=80 man --warnings "$page"
  echo "man -w $page: $where"
done

echo "== removal"
apt-get remove -y -qq kestav >/dev/null
! installed || fail "the package is still installed"
dpkg_status=$(dpkg-query -W -f='${Status}' kestav 2>/dev/null || true)
case "$dpkg_status" in
  "" | *not-installed*) ;;
  *) fail "dpkg still knows kestav: $dpkg_status" ;;
esac
# Every file and link of the package is gone, and so is every directory of
# its own; directories that other packages share (/usr/bin) stay.
for f in "${files[@]}"; do
  if [ -L "$f" ] || { [ -e "$f" ] && [ ! -d "$f" ]; }; then fail "$f is left after removal"; fi
done
for dir in /usr/share/doc/kestav /usr/share/doc/kestav/docs /usr/share/doc/kestav/examples; do
  [ ! -e "$dir" ] || fail "$dir is left after removal"
done
echo "removed: no file of the package is left"

# The program's licence and the notices of what is linked into it, in
# the folder `dir` of an unpacked package.
has_notices() {
  local dir=$1 what=$2
  cmp -s "$dir/LICENSE" LICENSE || fail "$what has no LICENSE, or another one"
  cmp -s "$dir/THIRD-PARTY-NOTICES" THIRD-PARTY-NOTICES || fail "$what has no THIRD-PARTY-NOTICES, or another one"
  for notice in 'GNU C Library' 'GCC RUNTIME LIBRARY EXCEPTION' 'winpthreads' \
                'GNU LESSER GENERAL PUBLIC LICENSE' 'GNU GENERAL PUBLIC LICENSE'; do
    grep -q "$notice" "$dir/THIRD-PARTY-NOTICES" || fail "the notices in $what lack '$notice'"
  done
}

# Runs the programs in `bin` on the example in a scratch folder of their
# own, and checks the two list files.
runs_example() {
  local bin=$1 what=$2 run status
  run=$(mktemp -d -p "$scratch")
  cp examples/FLISTABC.WRK "$run/"
  status=0
  (cd "$run" && "$bin/KESTAV1" ABC) || status=$?
  [ "$status" -eq 4 ] || fail "KESTAV1 ABC of $what ended with $status, not 4"
  cmp -s "$scratch/run/expected.abc" "$run/kestavl.abc" || fail "KESTAV1 ABC of $what wrote another list"
  (cd "$run" && "$bin/KESTAV0" XYZ hello) || fail "KESTAV0 XYZ hello of $what ended with $?"
  cmp -s "$scratch/run/expected.xyz" "$run/kestavl.xyz" || fail "KESTAV0 XYZ hello of $what wrote another entry"
  [ "$(cd "$run" && "$bin/kestavshow" XYZ)" = " hello" ] || fail "kestavshow XYZ of $what printed something else"
  echo "$what: KESTAV1 ABC status 4, KESTAV0 and kestavshow as expected"
}

echo "== Linux tarball"
(cd "$build" && cpack -G TGZ >/dev/null)
linux_arch=$(sed -n 's/^KESTAV_PACKAGE_ARCH:INTERNAL=//p' "$build/CMakeCache.txt")
[ -n "$linux_arch" ] || linux_arch=$(uname -m)
tarball="$build/kestav-$version-linux-$linux_arch.tar.gz"
[ -f "$tarball" ] || fail "cpack made no $tarball"
top="kestav-$version-linux-$linux_arch"
contents=$(tar -tzf "$tarball")
for member in bin/KESTAV1 bin/KESTAV0 bin/kestavshow bin/kestav1 bin/kestav0 share/man/man1/kestav1.1 \
              share/man/man1/kestav0.1 share/man/man1/kestavshow.1 share/doc/kestav/README.md \
              share/doc/kestav/LICENSE share/doc/kestav/THIRD-PARTY-NOTICES share/doc/kestav/docs/file-formats.md \
              share/doc/kestav/examples/FLISTABC.WRK share/doc/kestav/examples/listjob.sh; do
  grep -qx "$top/$member" <<<"$contents" || fail "$member is not in $tarball"
done
! grep -qv "^$top/" <<<"$contents" || fail "$tarball has members outside $top/"
mkdir "$scratch/tarball"
tar -xzf "$tarball" -C "$scratch/tarball"
has_notices "$scratch/tarball/$top/share/doc/kestav" "the tarball"
# As it is, wherever it is unpacked: no library to load, no path built in.
for program in KESTAV1 KESTAV0 kestavshow; do
  ! readelf --program-headers "$scratch/tarball/$top/bin/$program" | grep -q INTERP ||
    [ "$(sed -n 's/^KESTAV_STATIC_PROGRAMS:BOOL=//p' "$build/CMakeCache.txt")" = OFF ] ||
    fail "$program in the tarball needs a loader"
done
# Stripped as they are, the programs keep their hardening (the checks that
# need the symbols are .ci/hardening.sh's, on the build).
hardening-check --quiet --nostackprotector --nofortify --nocfprotection \
  "$scratch/tarball/$top/bin/KESTAV1" "$scratch/tarball/$top/bin/KESTAV0" "$scratch/tarball/$top/bin/kestavshow" ||
  fail "hardening-check finds the programs in the tarball lacking"
runs_example "$scratch/tarball/$top/bin" "the tarball"
MANWIDTH=80 man --warnings -l "$scratch/tarball/$top/share/man/man1/kestavshow.1" >/dev/null ||
  fail "man cannot show kestavshow.1 from the tarball"
# Unpacked anywhere, the pages name the documentation relative to the
# folder of the tarball, say so, and their example's file is there.
for page in kestav1 kestav0 kestavshow; do
  file="$scratch/tarball/$top/share/man/man1/$page.1"
  ! grep -n '/share/doc' "$file" || fail "$page.1 of the tarball names an absolute documentation path"
  grep -q 'relative to the folder where the tarball was unpacked' "$file" ||
    fail "$page.1 of the tarball does not say where its paths start"
done
[ -f "$scratch/tarball/$top/$(sed -n 's/^\$ cp \([^ ]*\) \.$/\1/p' "$scratch/tarball/$top/share/man/man1/kestav1.1")" ] ||
  fail "the example of kestav1.1 in the tarball copies a file that is not there"

echo "== RPM package"
(cd "$build" && cpack -G RPM >/dev/null)
rpm_package="$build/kestav-$version-1.$linux_arch.rpm"
[ -f "$rpm_package" ] || fail "cpack made no $rpm_package"
rpm -qip "$rpm_package" 2>/dev/null | grep -E '^(Name|Version|Release|Architecture|License|Packager) '
[ "$(rpm -qp --queryformat '%{VERSION}' "$rpm_package" 2>/dev/null)" = "$version" ] || fail "RPM version is not $version"
[ "$(rpm -qp --queryformat '%{LICENSE}' "$rpm_package" 2>/dev/null)" = MIT ] || fail "RPM licence is not MIT"
[ "$(rpm -qp --queryformat '%{URL}' "$rpm_package" 2>/dev/null)" = "$homepage" ] || fail "RPM URL is not $homepage"
# The licence and the notices are marked as licences.
[ "$(rpm -qp --licensefiles "$rpm_package" 2>/dev/null)" = \
  "$(printf '%s\n' /usr/share/doc/kestav/LICENSE /usr/share/doc/kestav/THIRD-PARTY-NOTICES)" ] ||
  fail "the RPM marks as licences: $(rpm -qp --licensefiles "$rpm_package" 2>/dev/null)"
# Its changelog is CHANGELOG.md's entry of this version, by the maintainer.
changelog=$(rpm -qp --changelog "$rpm_package" 2>/dev/null)
head -n 1 <<<"$changelog" | grep -q "^\* [A-Z][a-z][a-z] [A-Z][a-z][a-z] [0-9][0-9] [0-9]\{4\} $maintainer - $version-1\$" ||
  fail "the RPM changelog begins: $(head -n 1 <<<"$changelog")"
first_item=$(awk -v heading="## $version - " '
  index($0, heading) == 1 { section = 1; next }
  section && /^## / { exit }
  section && /^- / { if (item) exit; item = 1; sub(/^- /, ""); printf "%s", $0; next }
  item && /^ / { sub(/^ +/, " "); printf "%s", $0; next }
  item { exit }' CHANGELOG.md)
[ -n "$first_item" ] || fail "CHANGELOG.md has no item for version $version"
tr -s '[:space:]' ' ' <<<"$changelog" | grep -qF -- "$first_item" ||
  fail "the RPM changelog lacks the first item of version $version in CHANGELOG.md: $first_item"
# The source RPM it names is the release's: the one that rpmbuild makes
# from the source tarball with the project's RPM build recipe
# (packaging/rpm/kestav.spec).
source_rpm=$(rpm -qp --queryformat '%{SOURCERPM}' "$rpm_package" 2>/dev/null)
[ "$source_rpm" = "kestav-$version-1.src.rpm" ] || fail "the RPM names the source RPM $source_rpm"
recipe=packaging/rpm/kestav.spec
from_recipe=$(rpmspec --query --srpm --queryformat '%{NAME}-%{VERSION}-%{RELEASE}.src.rpm' "$recipe" 2>/dev/null)
[ "$from_recipe" = "$source_rpm" ] || fail "the RPM names the source RPM $source_rpm, $recipe makes $from_recipe"
echo "RPM: the changelog of $version, LICENSE and the notices as licences, source RPM $source_rpm"
rpm_files=$(rpm -qlp "$rpm_package" 2>/dev/null)
for member in /usr/bin/KESTAV1 /usr/bin/KESTAV0 /usr/bin/kestavshow /usr/share/man/man1/kestav1.1.gz \
              /usr/share/doc/kestav/LICENSE /usr/share/doc/kestav/THIRD-PARTY-NOTICES; do
  grep -qx "$member" <<<"$rpm_files" || fail "$member is not in $rpm_package"
done
# Only its own folders: none that the system's packages own.
for shared in /usr /usr/bin /usr/share /usr/share/doc /usr/share/man /usr/share/man/man1; do
  ! grep -qx "$shared" <<<"$rpm_files" || fail "$rpm_package claims $shared"
done
# Errors fail; the findings that are not faults are filtered in
# cmake/rpm/rpmlint.toml, each with its reason.
status=0
report=$(rpmlint -c cmake/rpm/rpmlint.toml "$rpm_package" 2>&1) || status=$?
grep ': [EW]: ' <<<"$report" || true
if ! grep -q ' 0 errors,' <<<"$report" || [ "$status" -ne 0 ]; then
  fail "rpmlint reports errors (exit status $status)"
fi
echo "rpmlint: no error"
# Installed and removed with rpm in a root of its own, so that the
# machine's own packages are not touched.
rpm_root="$scratch/rpm-root"
mkdir "$rpm_root"
rpm --root "$rpm_root" --initdb
rpm --root "$rpm_root" --install --nodeps "$rpm_package" 2>&1 | grep -v -e 'use Alien instead' -e 'know what you are doing' || true
[ "$(rpm --root "$rpm_root" -q kestav 2>/dev/null)" = "kestav-$version-1.$linux_arch" ] || fail "rpm did not install $rpm_package"
runs_example "$rpm_root/usr/bin" "the RPM package"
has_notices "$rpm_root/usr/share/doc/kestav" "the RPM package"
rpm --root "$rpm_root" --erase kestav 2>&1 | grep -v -e 'use Alien instead' -e 'know what you are doing' || true
! rpm --root "$rpm_root" -q kestav >/dev/null 2>&1 || fail "the RPM package is still installed"
while read -r file; do
  if [ -e "$rpm_root$file" ] || [ -L "$rpm_root$file" ]; then fail "$file is left after rpm --erase"; fi
done <<<"$rpm_files"
echo "rpm: installed, ran, removed; no file of the package is left"

artifacts=("$deb" "$rpm_package" "$tarball")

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
  for member in bin/KESTAV1.exe bin/KESTAV0.exe bin/kestavshow.exe README.md LICENSE THIRD-PARTY-NOTICES \
                docs/file-formats.md; do
    grep -qx "kestav-$version-win64/$member" <<<"$contents" || fail "$member is not in $zip"
  done
  mkdir "$scratch/zip"
  (cd "$scratch/zip" && cmake -E tar xf "$zip")
  has_notices "$scratch/zip/kestav-$version-win64" "the zip"
  for program in KESTAV1 KESTAV0 kestavshow; do
    header=$(x86_64-w64-mingw32-objdump -p "$scratch/zip/kestav-$version-win64/bin/$program.exe")
    for flag in HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT; do
      grep -q "^[[:space:]]*$flag\$" <<<"$header" || fail "$program.exe in the zip lacks $flag"
    done
    # No time stamp in the header (0, which objdump shows as 1970).
    grep -q $'^Time/Date\t*Thu Jan  1 00:00:00 1970$' <<<"$header" ||
      fail "$program.exe in the zip carries a time stamp: $(grep '^Time/Date' <<<"$header")"
  done
  # The manual pages as text, of this version, with no markup left.
  for page in kestav1 kestav0 kestavshow; do
    text="$scratch/zip/kestav-$version-win64/man/$page.txt"
    [ -f "$text" ] || fail "man/$page.txt is not in $zip"
    head -n 1 "$text" | grep -q "^${page^^}(1) " || fail "man/$page.txt does not begin with ${page^^}(1)"
    grep -q "($version)\|kestav $version" "$text" || fail "man/$page.txt does not name version $version"
    ! grep -q -e '@[A-Z_]*@' -e $'\b' -e $'\e' "$text" || fail "man/$page.txt has placeholders or terminal codes"
  done
  echo "the zip: notices; each .exe with HIGH_ENTROPY_VA DYNAMIC_BASE NX_COMPAT, no time stamp; man/*.txt"
  artifacts+=("$zip")
fi

# Beside them, the source release of this commit and, for each build, the
# bill of materials of what its static programs carry.
source_release=$(scripts/source-release.sh --head "$build")
artifacts+=("$source_release" "$(scripts/make-sbom.sh "$build" "$deb" "$rpm_package" "$tarball")")
[ -z "${zip:-}" ] || artifacts+=("$(scripts/make-sbom.sh "$windows" "$zip")")

# The packages side by side, as they are published, with their checksums.
echo "== SHA256SUMS"
dist="$root/build/dist"
rm -rf "$dist"
mkdir -p "$dist"
cp "${artifacts[@]}" "$dist/"
(cd "$dist" && sha256sum -- * >SHA256SUMS)
cat "$dist/SHA256SUMS"
[ "$(wc -l <"$dist/SHA256SUMS")" -eq "${#artifacts[@]}" ] || fail "SHA256SUMS does not list every package"
(cd "$dist" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not verify"
# A package changed by one byte no longer verifies.
tampered="$scratch/tampered"
cp -r "$dist" "$tampered"
first=$(basename "${artifacts[0]}")
printf '\x00' | dd of="$tampered/$first" bs=1 seek=100 conv=notrunc status=none
! (cd "$tampered" && sha256sum --check --strict --quiet SHA256SUMS >/dev/null 2>&1) ||
  fail "SHA256SUMS still verifies a changed $first"
echo "SHA256SUMS: verifies in $dist, and fails on a changed package"
echo "package.sh: all checks passed"
