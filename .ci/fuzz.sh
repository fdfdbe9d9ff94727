#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and runs each for a bounded time
# on a copy of its seed corpus, then prints how many inputs each ran.
# Usage: .ci/fuzz.sh [seconds per target, default 20]
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-20}"

# clang and its fuzzer run-time; the fuzz preset builds with clang++.
scripts/ensure-tools.sh clang libclang-rt-14-dev libfuzzer-14-dev

build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"${CMAKE_BUILD_PARALLEL_LEVEL:-4}"

status=0
summary=()
for target in parse_name read_records list_builder list_show; do
  corpus="$build/corpus/$target"
  rm -rf "$corpus" && mkdir -p "$corpus"
  cp fuzz/corpus/$target/* "$corpus/"
  log="$build/$target.log"
  if ! "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 \
        -artifact_prefix="$build/$target-" "$corpus" >"$log" 2>&1; then
    echo "fuzz_$target found a failing input:" >&2
    tail -n 40 "$log" >&2
    status=1
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  summary+=("fuzz_$target: ${runs:-?} executions in ${seconds} s")
done
printf '%s\n' "${summary[@]}"
exit $status
