#!/usr/bin/env bash
# Builds everything under AddressSanitizer and UndefinedBehaviorSanitizer
# (Debug) and runs every test there.
set -euo pipefail
exec "$(dirname "$0")/../scripts/workflow.sh" sanitize
