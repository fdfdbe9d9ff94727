#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug) and runs every test there.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-tools.sh
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-4}"
cmake --workflow --preset sanitize
