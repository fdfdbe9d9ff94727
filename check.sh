#!/usr/bin/env bash
# Builds everything and runs every test: the default workflow (configure,
# build, test), with one job per core. The presets' own job count (8) gives
# way to the one given here; CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL set other counts.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-tools.sh
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
tests="${CTEST_PARALLEL_LEVEL:-$jobs}"
cmake --preset default
cmake --build --preset default --parallel "$jobs"
ctest --preset default --parallel "$tests"
