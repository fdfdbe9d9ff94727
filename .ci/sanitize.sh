#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug) and runs every test there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-tools.sh
# Four jobs unless set: the sanitizers take much memory. A count on the
# command line beats the preset's.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
tests="${CTEST_PARALLEL_LEVEL:-$jobs}"
cmake --preset sanitize
cmake --build --preset sanitize --parallel "$jobs"
ctest --preset sanitize --parallel "$tests"
