#!/usr/bin/env bash
# Runs one preset's configure, build and every test from the top of the
# source tree, once the tools it needs are there, with JOBS jobs (the
# presets' own count, 8, when none is given). CMAKE_BUILD_PARALLEL_LEVEL
# and CTEST_PARALLEL_LEVEL, when set, beat both. A count given on the
# command line of cmake and ctest beats the preset's, which is why the
# steps are run one by one instead of as `cmake --workflow`. After the
# tests, each skipped test is listed with the reason it gave.
# Usage: scripts/workflow.sh PRESET [JOBS]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -lt 1 ] || [ $# -gt 2 ]; then
  echo "usage: $0 PRESET [JOBS]" >&2
  exit 2
fi
preset=$1
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-${2:-8}}"
tests="${CTEST_PARALLEL_LEVEL:-$jobs}"
scripts/ensure-tools.sh
cmake --preset "$preset"
cmake --build --preset "$preset" --parallel "$jobs"
status=0
ctest --preset "$preset" --parallel "$tests" || status=$?
# The presets build in build/<preset> (CMakePresets.json).
scripts/skipped-tests.sh "build/$preset" || true
exit "$status"
