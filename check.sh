#!/usr/bin/env bash
# Builds everything and runs every test.
set -euo pipefail
exec "$(dirname "$0")/scripts/workflow.sh" default
