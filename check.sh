#!/usr/bin/env bash
# Builds everything and runs every test: the default preset's configure,
# build and tests, with one job per core. The presets' own job count (8)
# gives way to the one given here; CMAKE_BUILD_PARALLEL_LEVEL and
# CTEST_PARALLEL_LEVEL set other counts.
set -euo pipefail
exec "$(dirname "$0")/scripts/workflow.sh" default "$(nproc)"
