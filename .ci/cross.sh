#!/usr/bin/env bash
# Continuous integration for the other machines: the byte loops of the path
# searches built and tested on this one (KESTAV_PORTABLE_PATH_SEARCH), then
# the 64-bit ARM build and the big-endian IBM Z build, each with every test
# run under qemu-user, and the programs of all three held to those of the
# default build on the bundled example and random scan files. Installs what
# a fresh Debian 12 machine lacks when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

# The cross compilers (with the targets' C libraries), qemu-user, and
# GoogleTest's sources, which the cross builds compile with the tests.
scripts/ensure-tools.sh g++-aarch64-linux-gnu g++-s390x-linux-gnu qemu-user googletest

jobs=$(nproc)
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$jobs}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$jobs}"
programs=(KESTAV1 KESTAV0 kestavshow)

timed() {
  local label=$1; shift
  local start=$SECONDS
  "$@"
  echo "-- $label: $((SECONDS - start)) s"
}

# The default build's programs are what the others are held to; check.sh
# has built them before this step in CI.
cmake --preset default >/dev/null
cmake --build --preset default -j "$CMAKE_BUILD_PARALLEL_LEVEL" --target "${programs[@]}"

echo "== the byte loops of the path searches, on this machine"
portable() {
  cmake -S . -B build/portable-search -DCMAKE_BUILD_TYPE=Release -DKESTAV_PORTABLE_PATH_SEARCH=ON >/dev/null
  cmake --build build/portable-search -j "$CMAKE_BUILD_PARALLEL_LEVEL" --target listbuild_tests "${programs[@]}"
  ctest --test-dir build/portable-search -R '^listbuild\.PathField\.' --no-tests=error --output-on-failure
  tests/cross/compare-builds.sh build/default build/portable-search - 300
}
timed "byte loops" portable

for target in linux-arm64:qemu-aarch64 linux-s390x:qemu-s390x; do
  preset=${target%:*} emulator=${target#*:}
  echo "== $preset, tests under $emulator"
  workflow() {
    cmake --preset "$1"
    cmake --build --preset "$1" -j "$CMAKE_BUILD_PARALLEL_LEVEL"
    ctest --preset "$1" -j "$CTEST_PARALLEL_LEVEL"
    tests/cross/compare-builds.sh build/default "build/$1" "$2" 300
  }
  timed "$preset" workflow "$preset" "$emulator"
done
