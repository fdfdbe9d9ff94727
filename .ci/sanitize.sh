#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug) and runs every test there, four jobs at a time unless
# CMAKE_BUILD_PARALLEL_LEVEL or CTEST_PARALLEL_LEVEL say otherwise: the
# sanitizers take much memory.
set -euo pipefail
exec "$(dirname "$0")/../scripts/workflow.sh" sanitize 4
