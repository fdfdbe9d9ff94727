#!/usr/bin/env bash
# Lists the tests of the last ctest run in BUILD_DIR that were skipped,
# each with the reason its GoogleTest skip gave, from the run's log
# (Testing/Temporary/LastTest.log): ctest itself says only "Skipped",
# unless run with -V. Prints nothing when no test was skipped.
# Usage: scripts/skipped-tests.sh BUILD_DIR
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: $0 BUILD_DIR" >&2
  exit 2
fi
log="$1/Testing/Temporary/LastTest.log"
[ -f "$log" ] || { echo "$0: no test log $log" >&2; exit 1; }

# A test's entry starts with "N/M Test: NAME". GoogleTest writes a skip as
# "FILE:LINE: Skipped", the reason on the lines after it, and then
# "[  SKIPPED ] ..."; ctest closes the entry of a skipped test with
# "Skip regular expression found in output".
skips=$(tr -d '\r' <"$log" | awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); reason = ""; within = 0; next }
  /: Skipped$/ { within = 1; next }
  within && /^\[  SKIPPED \]/ { within = 0; next }
  within && NF { reason = reason (reason == "" ? "" : " ") $0; next }
  /^Skip regular expression found in output/ {
    print "  " name ": " (reason == "" ? "(no reason given)" : reason)
  }' | sort)
[ -z "$skips" ] && exit 0
echo "Skipped tests, and why:"
printf '%s\n' "$skips"
