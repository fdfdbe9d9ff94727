#!/usr/bin/env bash
# Checks that the packages are reproducible: the same sources, built a
# second time in another folder under another umask, give the same Debian
# packages and tarballs (x86-64 and ARM64), RPM package and Windows zip,
# byte for byte. The first build is the checkout's own (build/default,
# build/windows and build/linux-arm64, as the presets make them, with
# SOURCE_DATE_EPOCH taken from the last commit), packed under umask 0022;
# the second is a copy of the checked-in files elsewhere, without the tests
# and without git, copied, built and packed under umask 0002 (as on a
# machine where each user has a group of their own), with
# SOURCE_DATE_EPOCH set as a packager sets it.
# The ARM64 ones are compared when build/linux-arm64 holds the programs (as
# .ci/cross.sh leaves it); its build is reused, not made again.
# Usage: .ci/reproducible.sh   (after .ci/windows.sh, for the zip, and
# .ci/cross.sh, for the ARM64 packages)
set -euo pipefail
cd "$(dirname "$0")/.."
# shellcheck source=lib.sh
. .ci/lib.sh

# rpm for rpmbuild (CPack's RPM generator); git for the commit's date.
scripts/ensure-tools.sh file dpkg-dev rpm git
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
unset SOURCE_DATE_EPOCH

windows=0
[ -x build/windows/listbuild/KESTAV1.exe ] && windows=1
arm64=0
[ -x build/linux-arm64/listbuild/KESTAV1 ] && arm64=1

# The first build, and its packages, dated from the last commit.
umask 0022
cmake --preset default >/dev/null
cmake --build --preset default >/dev/null
(cd build/default && cpack -G DEB >/dev/null && cpack -G TGZ >/dev/null && cpack -G RPM >/dev/null)
if [ "$windows" = 1 ]; then
  cmake --preset windows >/dev/null
  cmake --build --preset windows >/dev/null
  (cd build/windows && cpack -G ZIP >/dev/null)
fi
if [ "$arm64" = 1 ]; then
  cmake --preset linux-arm64 >/dev/null
  cmake --build --preset linux-arm64 >/dev/null
  (cd build/linux-arm64 && cpack -G DEB >/dev/null && cpack -G TGZ >/dev/null)
fi
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/default/CMakeCache.txt)
arch=$(sed -n 's/^KESTAV_PACKAGE_ARCH:INTERNAL=//p' build/default/CMakeCache.txt)
packages=("default/kestav_${version}_$(dpkg --print-architecture).deb" "default/kestav-$version-linux-$arch.tar.gz"
          "default/kestav-$version-1.$arch.rpm")
[ "$windows" = 1 ] && packages+=("windows/kestav-$version-win64.zip")
[ "$arm64" = 1 ] && packages+=("linux-arm64/kestav_${version}_arm64.deb" "linux-arm64/kestav-$version-linux-aarch64.tar.gz")

# The second: the checked-in files copied to a folder of another name and
# depth, built there in a build folder of another name, all under umask
# 0002: the copied files, the build's programs and its folders are
# group-writable.
other=$(mktemp -d /tmp/kestav-reproducible.XXXXXX)
trap 'rm -rf "$other"' EXIT
umask 0002
mkdir -p "$other/sources/copy"
git ls-files -z | tar --null --files-from=- -cf - | tar -xf - -C "$other/sources/copy"
SOURCE_DATE_EPOCH=$(git log -1 --format=%ct)
export SOURCE_DATE_EPOCH
echo "second build in $other, umask $(umask), SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH ($(date -u -d "@$SOURCE_DATE_EPOCH"))"
cmake -S "$other/sources/copy" -B "$other/default-build" -DCMAKE_BUILD_TYPE=Release -DKESTAV_BUILD_TESTS=OFF \
  -DKESTAV_WERROR=ON >/dev/null
cmake --build "$other/default-build" >/dev/null
# The umask took: the programs of this build are group-writable.
[ "$(stat -c %a "$other/default-build/listbuild/KESTAV1")" = 775 ] ||
  fail "the second build's KESTAV1 has mode $(stat -c %a "$other/default-build/listbuild/KESTAV1"), not 775 of umask 0002"
(cd "$other/default-build" && cpack -G DEB >/dev/null && cpack -G TGZ >/dev/null && cpack -G RPM >/dev/null)
if [ "$windows" = 1 ]; then
  cmake -S "$other/sources/copy" -B "$other/windows-build" --toolchain "$other/sources/copy/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESTAV_BUILD_TESTS=OFF -DKESTAV_WERROR=ON >/dev/null
  cmake --build "$other/windows-build" >/dev/null
  (cd "$other/windows-build" && cpack -G ZIP >/dev/null)
fi
if [ "$arm64" = 1 ]; then
  # Only the programs and what is installed with them: no tests to build.
  cmake -S "$other/sources/copy" -B "$other/linux-arm64-build" --toolchain "$other/sources/copy/cmake/linux-aarch64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DKESTAV_BUILD_TESTS=OFF -DKESTAV_WERROR=ON >/dev/null
  cmake --build "$other/linux-arm64-build" >/dev/null
  (cd "$other/linux-arm64-build" && cpack -G DEB >/dev/null && cpack -G TGZ >/dev/null)
fi

umask 0022
status=0
for package in "${packages[@]}"; do
  first="build/$package"
  second="$other/${package%%/*}-build/${package#*/}"
  [ -f "$first" ] || fail "no $first"
  [ -f "$second" ] || fail "no $second"
  if cmp -s "$first" "$second"; then
    echo "$(basename "$package"): the same $(stat -c %s "$first") bytes, sha256 $(sha256sum "$first" | cut -c1-16)..."
  else
    echo "$(basename "$package") differs between the two builds:" >&2
    cmp "$first" "$second" >&2 || true
    status=1
  fi
done
[ "$status" -eq 0 ] || fail "the two builds differ"
[ "$windows" = 1 ] || echo "(no Windows build in build/windows: the zip is not compared)"
[ "$arm64" = 1 ] || echo "(no ARM64 build in build/linux-arm64: its packages are not compared)"
echo "reproducible.sh: all checks passed"
