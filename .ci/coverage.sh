#!/usr/bin/env bash
# Builds with the coverage preset, runs every test, and reports the line
# and branch coverage of the run support library (runsupport/src and its
# headers; the fake host and the tests themselves are not counted).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/ensure-tools.sh gcovr
# Four jobs unless set; a count on the command line beats the preset's.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-4}"
test_jobs="${CTEST_PARALLEL_LEVEL:-$jobs}"

build=build/coverage
cmake --preset coverage >/dev/null
cmake --build --preset coverage --parallel "$jobs"
find "$build" -name '*.gcda' -delete
# Failing tests still leave their coverage: the report comes all the same,
# and the script fails afterwards.
tests=0
ctest --preset coverage --parallel "$test_jobs" || tests=$?

filters=(--root . --filter 'runsupport/src/' --filter 'runsupport/include/' --exclude 'runsupport/src/.*/tests/'
  --exclude-directories "$build/CMakeFiles" --exclude-unreachable-branches --exclude-throw-branches "$build")
echo "== branches, runsupport =="
gcovr "${filters[@]}" --txt --branches
echo "== lines, runsupport =="
gcovr "${filters[@]}" --txt
mkdir -p "$build/report"
gcovr "${filters[@]}" --html-details "$build/report/runsupport.html" --print-summary
echo "details: $build/report/runsupport.html"
[ "$tests" -eq 0 ] || echo "some tests failed (ctest exit status $tests)" >&2
exit "$tests"
