#!/usr/bin/env bash
# Runs one CMake workflow preset (configure, build, every test) from the top
# of the source tree, once the tools it needs are there. The job counts are
# the presets' own (CMakePresets.json).
# Usage: scripts/workflow.sh PRESET
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -ne 1 ]; then
  echo "usage: $0 PRESET" >&2
  exit 2
fi
scripts/ensure-tools.sh
exec cmake --workflow --preset "$1"
