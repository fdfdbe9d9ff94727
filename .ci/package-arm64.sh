#!/usr/bin/env bash
# The Debian package and the tarball of the 64-bit ARM build, made by the
# same packaging as the x86-64 ones (cmake/Packaging.cmake, through CPack):
# an arm64 package and an aarch64 tarball with the same contents and
# notices, the package passing lintian alike, both holding hardened static
# ARM64 programs stripped of the compiler's notes; those programs, taken
# from the package and the tarball and run under qemu-aarch64, must give
# on the bundled example the same exit statuses, output and list files as
# the default build's. Last, both go to build/dist beside the x86-64
# packages, and SHA256SUMS there is made again to cover them all.
# Reuses the build in build/linux-arm64 that .ci/cross.sh leaves (and makes
# it when there is none); run after .ci/package.sh, which fills build/dist.
# Installs what a fresh Debian 12 machine lacks when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
# shellcheck source=lib.sh
. .ci/lib.sh

# devscripts for hardening-check.
scripts/ensure-tools.sh g++-aarch64-linux-gnu qemu-user googletest file dpkg-dev lintian devscripts
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$CMAKE_BUILD_PARALLEL_LEVEL" --target KESTAV1 KESTAV0 kestavshow >/dev/null
build="$root/build/linux-arm64"
# Up to date after .ci/cross.sh: then nothing is built again.
cmake --preset linux-arm64 >/dev/null
cmake --build --preset linux-arm64 -j "$CMAKE_BUILD_PARALLEL_LEVEL" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || fail "no project version in $build/CMakeCache.txt"

echo "== Debian package, arm64"
rm -f "$build"/kestav_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
deb="$build/kestav_${version}_arm64.deb"
[ -f "$deb" ] || fail "cpack made no $deb: $(ls "$build"/*.deb 2>/dev/null)"
dpkg-deb --field "$deb" Package Version Architecture Section Priority Maintainer
[ "$(dpkg-deb --field "$deb" Architecture)" = arm64 ] || fail "the architecture is not arm64"
[ -z "$(dpkg-deb --field "$deb" Depends)" ] || fail "statically linked programs, but Depends is set"

# The same files as the package of the default build (which .ci/package.sh
# has made before this step in CI; made here if it has not).
native_deb="$root/build/default/kestav_${version}_$(dpkg --print-architecture).deb"
[ -f "$native_deb" ] || (cd build/default && cpack -G DEB >/dev/null)
[ -f "$native_deb" ] || fail "cpack made no $native_deb"
diff <(dpkg-deb --fsys-tarfile "$native_deb" | tar -t | sort) \
     <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sort) ||
  fail "the arm64 package holds other files than $(basename "$native_deb")"
echo "the same files as $(basename "$native_deb")"

unpacked=$(mktemp -d)
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb --extract "$deb" "$unpacked/tree"
cmp "$unpacked/tree/usr/share/doc/kestav/THIRD-PARTY-NOTICES" THIRD-PARTY-NOTICES ||
  fail "the package's THIRD-PARTY-NOTICES is not the project's"
# Built-Using names the source packages of the ARM64 libraries linked in:
# the target's glibc and gcc-12, whose code the cross compiler's packages
# hold (they say so in their own Built-Using), not those packages' own
# sources (cross-toolchain-base, gcc-12-cross) nor the build machine's.
built_using=$(dpkg-deb --field "$deb" Built-Using)
echo "Built-Using: ${built_using:-(none)}"
# The toolchain file sets the compiler, so it is not in the cache.
compiler=$(sed -n 's/^set(CMAKE_CXX_COMPILER "\(.*\)")$/\1/p' "$build"/CMakeFiles/*/CMakeCXXCompiler.cmake | head -n 1)
[ -x "$compiler" ] || fail "no C++ compiler found in $build/CMakeFiles"
for pair in libc.a=glibc libstdc++.a=gcc-12; do
  library=${pair%=*} origin=${pair#*=}
  owner=$(dpkg-query --search "$(realpath "$("$compiler" -print-file-name="$library")")" | cut -d: -f1)
  source=$(dpkg-query --show --showformat='${Built-Using}' "$owner" | tr ',' '\n' | sed 's/^ *//' | grep "^$origin (= ")
  [ -n "$source" ] || fail "$owner, which holds $library, names no $origin it was built from"
  [[ "$built_using" == *"$source"* ]] || fail "Built-Using '$built_using' lacks $source, whose $library is linked in"
done
for cross in cross-toolchain-base gcc-12-cross; do
  [[ "$built_using" != *"$cross ("* ]] || fail "Built-Using '$built_using' names the cross toolchain's $cross"
done
# Installed-Size as dpkg-gencontrol counts it: each file and link its size
# in KiB rounded up, each directory 1 KiB.
counted=$(find "$unpacked/tree" \( -type d -printf '1024\n' \) -o -printf '%s\n' | awk '{ kib += int(($1 + 1023) / 1024) } END { print kib }')
[ "$(dpkg-deb --field "$deb" Installed-Size)" = "$counted" ] ||
  fail "Installed-Size is $(dpkg-deb --field "$deb" Installed-Size) KiB, the files take $counted"
echo "Installed-Size: $counted KiB, as the files take"
for program in KESTAV1 KESTAV0 kestavshow; do
  kind=$(file -b "$unpacked/tree/usr/bin/$program")
  for want in 'ARM aarch64' ', stripped'; do
    [[ "$kind" == *"$want"* ]] || fail "$program is not $want: $kind"
  done
  # A static PIE, or a plain static program where the toolchain links none.
  [[ "$kind" == *'static-pie linked'* || "$kind" == *'statically linked'* ]] || fail "$program is not static: $kind"
  ! readelf --section-headers "$unpacked/tree/usr/bin/$program" | grep -q ' \.comment ' ||
    fail "$program keeps .comment"
done
echo "the programs: static ARM64 executables, stripped; THIRD-PARTY-NOTICES as the project's"

# What hardening-check sees in a stripped ARM64 program it reads from the
# program headers and the dynamic section (static PIE, GNU_RELRO, BIND_NOW);
# the stack protector calls and _FORTIFY_SOURCE are checked by
# .ci/hardening.sh on the build's unstripped programs, disassembled with
# the cross objdump. -fcf-protection is x86's alone.
echo "== hardening"
packaged=("$unpacked/tree/usr/bin/KESTAV1" "$unpacked/tree/usr/bin/KESTAV0" "$unpacked/tree/usr/bin/kestavshow")
# Its objdump is the build machine's, which says so of ARM64 code.
no_disassembly="can't disassemble for architecture"
hardening-check --nostackprotector --nofortify --nocfprotection "${packaged[@]}" 2> >(grep -v "$no_disassembly" >&2) ||
  fail "hardening-check finds the packaged ARM64 programs lacking"
for program in "${packaged[@]}"; do
  readelf --file-header "$program" | grep -q 'Type: *DYN' || fail "$program is not position-independent"
  readelf --program-headers "$program" | grep -q GNU_RELRO || fail "$program has no GNU_RELRO segment"
  readelf --dynamic "$program" | grep -q 'FLAGS_1.*NOW.*PIE' || fail "$program is not bound at once as a PIE"
done
.ci/hardening.sh "$build" ""

echo "== tarball, aarch64"
rm -f "$build"/kestav-*-linux-*.tar.gz
(cd "$build" && cpack -G TGZ >/dev/null)
arch=$(sed -n 's/^KESTAV_PACKAGE_ARCH:INTERNAL=//p' "$build/CMakeCache.txt")
[ "$arch" = aarch64 ] || fail "the build names its architecture '$arch', not aarch64"
tarball="$build/kestav-$version-linux-$arch.tar.gz"
[ -f "$tarball" ] || fail "cpack made no $tarball: $(ls "$build"/*.tar.gz 2>/dev/null)"
native_arch=$(sed -n 's/^KESTAV_PACKAGE_ARCH:INTERNAL=//p' build/default/CMakeCache.txt)
native_tarball="$root/build/default/kestav-$version-linux-$native_arch.tar.gz"
[ -f "$native_tarball" ] || (cd build/default && cpack -G TGZ >/dev/null)
[ -f "$native_tarball" ] || fail "cpack made no $native_tarball"
diff <(tar -tzf "$native_tarball" | sed "s|^kestav-$version-linux-$native_arch/|kestav-$version-linux-$arch/|" | sort) \
     <(tar -tzf "$tarball" | sort) ||
  fail "the aarch64 tarball holds other files than $(basename "$native_tarball")"
top="kestav-$version-linux-$arch"
mkdir "$unpacked/tarball"
tar -xzf "$tarball" -C "$unpacked/tarball"
for notice in LICENSE THIRD-PARTY-NOTICES; do
  cmp "$unpacked/tarball/$top/share/doc/kestav/$notice" "$notice" || fail "the tarball's $notice is not the project's"
done
for program in KESTAV1 KESTAV0 kestavshow; do
  kind=$(file -b "$unpacked/tarball/$top/bin/$program")
  [[ "$kind" == *'ARM aarch64'*', stripped'* ]] || fail "$program in the tarball is not a stripped ARM64 program: $kind"
  ! readelf --program-headers "$unpacked/tarball/$top/bin/$program" | grep -q INTERP ||
    fail "$program in the tarball needs a loader"
done
hardening-check --quiet --nostackprotector --nofortify --nocfprotection "$unpacked/tarball/$top/bin/"{KESTAV1,KESTAV0,kestavshow} \
  2> >(grep -v "$no_disassembly" >&2) || fail "hardening-check finds the programs in the tarball lacking"
echo "the same files as $(basename "$native_tarball"); LICENSE, THIRD-PARTY-NOTICES; stripped static ARM64 programs"

echo "== lintian"
check_with_lintian "$deb"

echo "== the packaged programs on the bundled example, under qemu-aarch64"
qemu=$(command -v qemu-aarch64)
for side in native arm64 tarball-arm64; do
  mkdir "$unpacked/$side"
  cp examples/FLISTABC.WRK "$unpacked/$side/"
done
# Runs the steps in DIR with the programs in BIN, started by the words after
# BIN (none, or the emulator); each step's status and outputs go to files.
run_example() {
  local dir=$1 bin=$2; shift 2
  local launch=("$@")
  (
    cd "$dir"
    step() { record_step "$1" "${launch[@]}" "${@:2}"; }
    step version "$bin/KESTAV1" --version
    step list "$bin/KESTAV1" ABC
    step show-list "$bin/kestavshow" ABC
    step entry "$bin/KESTAV0" XYZ hello
    step show-entry "$bin/kestavshow" XYZ
  )
}
mkdir "$unpacked/native-bin"
cp build/default/listbuild/KESTAV1 build/default/entrywrite/KESTAV0 build/default/listshow/kestavshow \
  "$unpacked/native-bin/"
run_example "$unpacked/native" "$unpacked/native-bin"
run_example "$unpacked/arm64" "$unpacked/tree/usr/bin" "$qemu"
run_example "$unpacked/tarball-arm64" "$unpacked/tarball/$top/bin" "$qemu"
[ "$(cat "$unpacked/arm64/list.status")" = 4 ] || fail "KESTAV1 ABC ended with $(cat "$unpacked/arm64/list.status"), not 4"
[ "$(head -n 1 "$unpacked/arm64/version.out")" = "KESTAV1 (kestav) $version" ] || fail "KESTAV1 --version printed $(cat "$unpacked/arm64/version.out")"
diff -r "$unpacked/native" "$unpacked/arm64" || fail "the packaged ARM64 programs differ from the default build's"
diff -r "$unpacked/native" "$unpacked/tarball-arm64" || fail "the ARM64 programs of the tarball differ from the default build's"
echo "KESTAV1 ABC: status 4; kestavshow, KESTAV0 and the list files: the same bytes as the default build's"

# Beside the x86-64 packages that .ci/package.sh put in build/dist: the
# checksums of those must still hold, and SHA256SUMS is made again over
# every package there.
echo "== SHA256SUMS"
dist="$root/build/dist"
mkdir -p "$dist"
sbom=$(scripts/make-sbom.sh "$build" "$deb" "$tarball")  # what the ARM64 programs carry
ours=("$(basename "$deb")" "$(basename "$tarball")" "$(basename "$sbom")")
if [ -f "$dist/SHA256SUMS" ]; then
  others=$(grep -v -e "  ${ours[0]}\$" -e "  ${ours[1]}\$" -e "  ${ours[2]}\$" "$dist/SHA256SUMS" || true)
  if [ -n "$others" ]; then
    (cd "$dist" && sha256sum --check --strict --quiet <<<"$others") ||
      fail "the packages already in $dist no longer match their SHA256SUMS"
  fi
fi
cp "$deb" "$tarball" "$sbom" "$dist/"
(cd "$dist" && find . -maxdepth 1 -type f ! -name SHA256SUMS -printf '%P\0' | sort -z | xargs -0 sha256sum --) \
  >"$unpacked/SHA256SUMS"
mv "$unpacked/SHA256SUMS" "$dist/SHA256SUMS"
cat "$dist/SHA256SUMS"
for name in "${ours[@]}"; do
  grep -q "^[0-9a-f]\{64\}  $name\$" "$dist/SHA256SUMS" || fail "SHA256SUMS does not list $name"
done
[ "$(wc -l <"$dist/SHA256SUMS")" -eq "$(find "$dist" -maxdepth 1 -type f ! -name SHA256SUMS | wc -l)" ] ||
  fail "SHA256SUMS does not list every package in $dist"
(cd "$dist" && sha256sum --check --strict SHA256SUMS) || fail "SHA256SUMS does not verify"
# The arm64 package changed by one byte no longer verifies.
tampered="$unpacked/tampered"
cp -r "$dist" "$tampered"
printf '\x00' | dd of="$tampered/${ours[0]}" bs=1 seek=100 conv=notrunc status=none
! (cd "$tampered" && sha256sum --check --strict --quiet SHA256SUMS >/dev/null 2>&1) ||
  fail "SHA256SUMS still verifies a changed ${ours[0]}"
echo "SHA256SUMS: verifies in $dist with the ARM64 packages, and fails on a changed one"
echo "package-arm64.sh: all checks passed"
