#!/usr/bin/env bash
# The Debian package of the 64-bit ARM build, made by the same packaging as
# the x86-64 one (cmake/Packaging.cmake, through CPack): it must be an arm64
# package with the same contents, pass lintian alike, hold static ARM64
# programs stripped of the compiler's notes, and those programs, taken from
# the package and run under qemu-aarch64, must give on the bundled example
# the same exit statuses, output and list files as the default build's.
# Installs what a fresh Debian 12 machine lacks when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

fail() {
  echo "package-arm64.sh: $*" >&2
  exit 1
}

scripts/ensure-tools.sh g++-aarch64-linux-gnu qemu-user googletest file dpkg-dev lintian
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --preset default >/dev/null
cmake --build --preset default -j "$CMAKE_BUILD_PARALLEL_LEVEL" --target KESTAV1 KESTAV0 kestavshow >/dev/null
build="$root/build/linux-arm64"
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
for program in KESTAV1 KESTAV0 kestavshow; do
  kind=$(file -b "$unpacked/tree/usr/bin/$program")
  for want in 'ARM aarch64' 'statically linked' ', stripped'; do
    [[ "$kind" == *"$want"* ]] || fail "$program is not $want: $kind"
  done
  ! readelf --section-headers "$unpacked/tree/usr/bin/$program" | grep -q ' \.comment ' ||
    fail "$program keeps .comment"
done
echo "the programs: static ARM64 executables, stripped"

echo "== lintian"
not_root_warning='^running with root privileges is not recommended!$'
status=0
report=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || status=$?
grep -v "$not_root_warning" <<<"$report" || true
[ "$status" -eq 0 ] || fail "lintian reports errors or warnings (exit status $status)"
echo "lintian: no error, no warning"

echo "== the packaged programs on the bundled example, under qemu-aarch64"
qemu=$(command -v qemu-aarch64)
for side in native arm64; do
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
    step() {
      local name=$1; shift
      local status=0
      "${launch[@]}" "$@" >"$name.out" 2>"$name.err" </dev/null || status=$?
      echo "$status" >"$name.status"
    }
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
[ "$(cat "$unpacked/arm64/list.status")" = 4 ] || fail "KESTAV1 ABC ended with $(cat "$unpacked/arm64/list.status"), not 4"
[ "$(head -n 1 "$unpacked/arm64/version.out")" = "KESTAV1 (kestav) $version" ] || fail "KESTAV1 --version printed $(cat "$unpacked/arm64/version.out")"
diff -r "$unpacked/native" "$unpacked/arm64" || fail "the packaged ARM64 programs differ from the default build's"
echo "KESTAV1 ABC: status 4; kestavshow, KESTAV0 and the list files: the same bytes as the default build's"
echo "package-arm64.sh: all checks passed"
