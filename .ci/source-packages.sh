#!/usr/bin/env bash
# Builds the distributions' packages from the source release, as they do:
# makes kestav-<version>.tar.gz of HEAD with scripts/source-release.sh,
# twice (here, and in a clone elsewhere with other git settings and umask
# 0002), which must give the same bytes. Then, in a scratch tree that holds
# nothing but the tarball, builds the RPM package with rpmbuild -ta, and
# the Debian source and binary packages with dpkg-buildpackage -us -uc
# from kestav_<version>.orig.tar.gz, each running the tests. rpmlint and
# lintian --pedantic check what they make; the programs must be linked
# dynamically, pass hardening-check, have their manual pages and run the
# bundled example. Any error fails.
# Run as root: it installs the build dependencies.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=lib.sh
. .ci/lib.sh

[ "$(id -u)" -eq 0 ] || fail "must run as root (it installs the build dependencies)"
# rpm for rpmbuild, rpm2cpio and rpmspec; dpkg-dev and debhelper for
# dpkg-buildpackage; devscripts for hardening-check; cpio to unpack the RPM.
scripts/ensure-tools.sh git rpm rpmlint lintian devscripts dpkg-dev debhelper file binutils cpio
jobs=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

work=$(mktemp -d /tmp/kestav-source-packages.XXXXXX)
trap 'rm -rf "$work"' EXIT

echo "== source release"
tarball=$(scripts/source-release.sh --head "$work/release")
name=$(basename "$tarball")
version=${name#kestav-}
version=${version%.tar.gz}
echo "$name: $(sha256sum "$tarball" | cut -d' ' -f1)"
# The same commit elsewhere, with git settings that would change modes and
# line endings if they were taken, and another umask.
git clone -q --no-checkout "$root" "$work/elsewhere/deeper/clone"
clone="$work/elsewhere/deeper/clone"
git -C "$clone" checkout -q --detach "$(git rev-parse HEAD)"
git -C "$clone" config tar.umask 0077
git -C "$clone" config core.autocrlf true
again=$(umask 0002 && "$clone/scripts/source-release.sh" --head "$work/again")
cmp "$tarball" "$again" || fail "two source releases of the same commit differ"
echo "the same bytes from a clone elsewhere, under umask 0002 and other git settings"
members=$(tar -tzvf "$tarball")
! grep -v '^[-d]rw[-x]r-[-x]r-[-x] root/root ' <<<"$members" || fail "members not owned by root with modes 0644 or 0755"
for member in CMakeLists.txt LICENSE debian/control packaging/rpm/kestav.spec; do
  grep -q " kestav-$version/$member\$" <<<"$members" || fail "$member is not in $name"
done

# The packaging names the version of the sources, with an entry of its own.
debian_version=$(dpkg-parsechangelog -l debian/changelog -S Version)
[ "${debian_version%-*}" = "$version" ] ||
  fail "debian/changelog is for ${debian_version%-*}, the sources are $version: add an entry for $version"
rpm_version=$(rpmspec -q --srpm --queryformat '%{VERSION}-%{RELEASE}' packaging/rpm/kestav.spec 2>/dev/null)
[ "${rpm_version%-*}" = "$version" ] || fail "packaging/rpm/kestav.spec is for ${rpm_version%-*}, the sources are $version"
sed -n '/^%changelog$/{n;p;q}' packaging/rpm/kestav.spec | grep -q " - $rpm_version\$" ||
  fail "the first %changelog entry of packaging/rpm/kestav.spec is not for $rpm_version"
echo "debian/changelog: $debian_version; kestav.spec: $rpm_version"

# What the programs of a package, unpacked in `dir`, must be.
check_programs() {
  local dir=$1 what=$2 program run status
  local programs=("$dir/usr/bin/KESTAV1" "$dir/usr/bin/KESTAV0" "$dir/usr/bin/kestavshow")
  for program in "${programs[@]}"; do
    readelf --dynamic "$program" | grep -q 'NEEDED.*\[libc\.so\.6\]' ||
      fail "$(basename "$program") of $what is not linked dynamically against libc.so.6"
  done
  # hardening-check looks for the checked variants of libc calls
  # (__read_chk and the like), which the compiler puts in only where it
  # knows the size of the buffer; the programs size theirs at run time, so
  # there are none, though they are compiled with -D_FORTIFY_SOURCE=2. And
  # it looks for the control-flow marking of the whole program, which
  # needs every object linked in to carry it; Debian's C start-up files
  # (Scrt1.o, crti.o, crtn.o) do not. .ci/hardening.sh checks both in the
  # Debian build instead: the flags, and the landing pads in the code.
  hardening-check --nofortify --nocfprotection "${programs[@]}" || fail "hardening-check finds the programs of $what lacking"
  for program in "$dir"/usr/bin/*; do
    compgen -G "$dir/usr/share/man/man1/$(basename "$program").1*" >/dev/null ||
      fail "$what has no manual page for $(basename "$program")"
  done
  run=$(mktemp -d -p "$work")
  cp examples/FLISTABC.WRK "$run/"
  status=0
  (cd "$run" && "$dir/usr/bin/KESTAV1" ABC) || status=$?
  [ "$status" -eq 4 ] || fail "KESTAV1 ABC of $what ended with $status, not 4"
  (cd "$run" && "$dir/usr/bin/KESTAV0" XYZ hello) || fail "KESTAV0 XYZ hello of $what ended with $?"
  [ "$(cd "$run" && "$dir/usr/bin/kestavshow" XYZ)" = " hello" ] || fail "kestavshow XYZ of $what printed something else"
  echo "$what: dynamically linked programs, hardened; a manual page each; KESTAV1 ABC status 4, KESTAV0 and kestavshow as expected"
}

# Prints the test summary of a build log, and fails if the tests did not run.
tests_ran() {
  local log=$1 what=$2
  grep -E '^[0-9]+% tests passed' "$log" || fail "$what ran no tests"
  awk '/^The following tests did not run:/ { on = 1; print; next } on && /^\t/ { print; next } { on = 0 }' "$log"
}

echo "== rpmbuild -ta $name"
SECONDS=0
mkdir -p "$work/rpm/sources"
cp "$tarball" "$work/rpm/sources/"
arch=$(uname -m)
# Debian's rpm stands in for an RPM distribution's. The build dependencies
# are Debian packages here, which rpm's database does not know (--nodeps).
# Its own flags are a bare -O2 -g, so the hardened flags of the build
# machine stand in for the distribution's. Its brp-compress needs bash (it
# uses read -d), not the dash of its #! line. It has no find-debuginfo step
# to strip the programs, so they are stripped as that step does.
hardened_cxxflags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
status=0
(
  cd "$work/rpm/sources"
  CXXFLAGS=$hardened_cxxflags LDFLAGS=$(dpkg-buildflags --get LDFLAGS) \
    rpmbuild --nodeps --define "_topdir $work/rpm/top" --define "_smp_build_ncpus $jobs" \
      --define '__brp_compress bash %{_rpmconfigdir}/brp-compress %{?_prefix}' \
      --define '__brp_strip find %{buildroot}%{_bindir} -type f -exec %{__strip} --strip-unneeded {} +' \
      -ta "$name"
) >"$work/rpmbuild.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/rpmbuild.log"
  fail "rpmbuild -ta $name failed (exit status $status)"
fi
tests_ran "$work/rpmbuild.log" "rpmbuild's %check"
rpm_package="$work/rpm/top/RPMS/$arch/kestav-$rpm_version.$arch.rpm"
source_rpm="$work/rpm/top/SRPMS/kestav-$rpm_version.src.rpm"
[ -f "$rpm_package" ] || fail "rpmbuild made no $(basename "$rpm_package")"
[ -f "$source_rpm" ] || fail "rpmbuild made no $(basename "$source_rpm")"
echo "rpmbuild: $(basename "$rpm_package") and $(basename "$source_rpm") in $SECONDS s"
rpm -qp --licensefiles "$rpm_package" 2>/dev/null | grep -q '/LICENSE$' || fail "LICENSE is not marked as the licence"
rpm -qp --requires "$rpm_package" 2>/dev/null | grep -q '^libc\.so\.6' || fail "the RPM package does not require libc.so.6"
[ -n "$(rpm -qp --queryformat '%{URL}' "$rpm_package" 2>/dev/null)" ] || fail "the RPM package has no URL"
status=0
report=$(rpmlint -c packaging/rpm/rpmlint.toml "$rpm_package" "$source_rpm" packaging/rpm/kestav.spec 2>&1) || status=$?
grep -E ': [EW]: |packages and .* checked' <<<"$report" || true
if [ "$status" -ne 0 ] || ! grep -q ' 0 errors, 0 warnings' <<<"$report"; then
  fail "rpmlint reports errors or warnings (exit status $status)"
fi
mkdir "$work/rpm/tree"
(cd "$work/rpm/tree" && rpm2cpio "$rpm_package" | cpio -idm --quiet)
check_programs "$work/rpm/tree" "the RPM package"

echo "== dpkg-buildpackage -us -uc, against kestav_$version.orig.tar.gz"
SECONDS=0
mkdir "$work/deb"
cp "$tarball" "$work/deb/kestav_$version.orig.tar.gz"
tar -xzf "$work/deb/kestav_$version.orig.tar.gz" -C "$work/deb"
src="$work/deb/kestav-$version"
if ! (cd "$src" && dpkg-checkbuilddeps 2>/dev/null); then
  DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -qq "$src" >/dev/null
fi
status=0
(cd "$src" && DEB_BUILD_OPTIONS="parallel=$jobs" dpkg-buildpackage -us -uc) >"$work/dpkg-buildpackage.log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  tail -n 60 "$work/dpkg-buildpackage.log"
  fail "dpkg-buildpackage failed (exit status $status)"
fi
tests_ran "$work/dpkg-buildpackage.log" "dpkg-buildpackage"
debian_arch=$(dpkg --print-architecture)
changes="$work/deb/kestav_${debian_version}_$debian_arch.changes"
dsc="$work/deb/kestav_$debian_version.dsc"
deb="$work/deb/kestav_${debian_version}_$debian_arch.deb"
for made in "$changes" "$dsc" "$deb"; do
  [ -f "$made" ] || fail "dpkg-buildpackage made no $(basename "$made")"
done
echo "dpkg-buildpackage: $(cd "$work/deb" && echo kestav_*.deb kestav_*.dsc) in $SECONDS s"
grep -qx 'Format: 3.0 (quilt)' "$dsc" || fail "$(basename "$dsc") is not of format 3.0 (quilt)"
grep -q "^ $(sha256sum "$tarball" | cut -d' ' -f1) [0-9]* kestav_$version.orig.tar.gz\$" "$dsc" ||
  fail "$(basename "$dsc") is not made against the source release"
not_root_warning='^running with root privileges is not recommended!$'
status=0
report=$(lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$changes" 2>&1) || status=$?
grep -v "$not_root_warning" <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian --pedantic reports tags (exit status $status)"
echo "lintian --pedantic: no tag; overridden:"
{ lintian --show-overrides --display-info "$changes" 2>&1 || true; } | grep -v "$not_root_warning" | grep -v '^N:' || true
mkdir "$work/deb/tree"
dpkg-deb --extract "$deb" "$work/deb/tree"
check_programs "$work/deb/tree" "the Debian package"
.ci/hardening.sh "$src/obj-$(dpkg-architecture -qDEB_HOST_GNU_TYPE)" ""
echo "source-packages.sh: all checks passed"
