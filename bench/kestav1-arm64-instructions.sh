#!/usr/bin/env bash
# Instructions per record of the 64-bit ARM KESTAV1, with the NEON path
# searches (the linux-arm64 build) and with their byte loops (the same
# build with KESTAV_PORTABLE_PATH_SEARCH=ON), counted under qemu-aarch64.
#
# valgrind does not run ARM programs on this machine, so qemu counts: with
# -singlestep each translated block is one guest instruction, and with
# `-d exec,nochain` every block it runs is logged, with the function it
# lies in. The lines of that log, read from a pipe, are the instructions
# the program executed, start-up and exit included; they do not depend on
# the load of the machine.
#
# Makes two scan files FLISTBEN.WRK (bench/make_scan_file.cpp): one with 1%
# of the records matching (the scan), one with every full record matching
# (the writing of the list), and an empty one for the cost of start-up and
# exit. For each build and file, runs `KESTAV1 BEN` so and prints the
# instructions in all divided by the number of records, the same beyond
# those of the empty file's run, and the functions that execute the most
# instructions, each per record; then the ratio NEON / byte loops, and the
# same figure for the reference (bench/reference/kestav1_reference.c,
# built for ARM64 with aarch64-linux-gnu-gcc -O2 -static). All three must
# end with the same status and write the same list, byte for byte.
#
# Options (environment variable in brackets):
#   --build DIR    the linux-arm64 build folder [KESTAV_BUILD_DIR], default
#                  build/linux-arm64; the byte-loop build is DIR-bytes
#   --no-build     take the programs in the build folders as they are
#   --scratch DIR  parent of the scratch folder [KESTAV_BENCH_SCRATCH],
#                  default ${TMPDIR:-/tmp}
#   --size BYTES   size of each scan file [KESTAV_BENCH_ARM64_SIZE], 1048576
#   --top N        functions listed for each run, 5
#   --keep         keep the scratch folder
# shellcheck disable=SC2154  # the options' variables, which value_option and flag_option set
set -euo pipefail
# shellcheck source=bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

build_dir=${KESTAV_BUILD_DIR:-$repo_dir/build/linux-arm64}
value_option --size size "${KESTAV_BENCH_ARM64_SIZE:-1048576}" 129
value_option --top top 5 1
parse_options "$@"
bytes_dir="$build_dir-bytes"

ensure_bench_tools time
"$repo_dir/scripts/ensure-tools.sh" g++-aarch64-linux-gnu qemu-user
for portable in OFF ON; do
  dir=$build_dir
  [ "$portable" = OFF ] || dir=$bytes_dir
  build_programs "$dir" KESTAV1 -- --toolchain "$repo_dir/cmake/linux-aarch64.cmake" \
    -DKESTAV_PORTABLE_PATH_SEARCH=$portable
  [ -f "$dir/listbuild/KESTAV1" ] || die "no KESTAV1 in $dir/listbuild"
done

open_scratch $((4 * size + 16 * 1048576))
build_bench_helpers "$scratch"
arm64_reference="$scratch/kestav1_reference_arm64"
aarch64-linux-gnu-gcc -std=gnu17 -O2 -static -Wall -Wextra -Werror -o "$arm64_reference" \
  "$bench_dir/reference/kestav1_reference.c"
say "NEON build:      $build_dir"
say "byte-loop build: $bytes_dir"
say "qemu: $(qemu-aarch64 --version | head -n 1)"

# Runs PROGRAM BEN in FOLDER under qemu, counting; sets instructions,
# run_status and the per-function counts in FOLDER/functions.
count_instructions() {
  local folder=$1 program=$2
  rm -f "$folder/trace" "$folder/kestavl.ben"
  mkfifo "$folder/trace"
  awk '/^Trace / { n++; f[NF >= 5 ? $NF : "?"]++ }
       END { print n > "/dev/stderr"; for (k in f) print f[k], k }' \
    <"$folder/trace" >"$folder/functions" 2>"$folder/total" &
  local counter=$!
  run_in "$folder" qemu-aarch64 -singlestep -d exec,nochain -D "$folder/trace" "$program" BEN
  wait "$counter"
  instructions=$(cat "$folder/total")
  rm -f "$folder/trace"
}

mkdir "$scratch/empty"
: >"$scratch/empty/FLISTBEN.WRK"
neon="$build_dir/listbuild/KESTAV1"
bytes="$bytes_dir/listbuild/KESTAV1"
declare -A startup name
name[$neon]=NEON name[$bytes]="byte loops" name[$arm64_reference]=reference
for program in "$neon" "$bytes" "$arm64_reference"; do
  count_instructions "$scratch/empty" "$program"
  startup[$program]=$instructions
done
say "start-up and exit: NEON ${startup[$neon]}, byte loops ${startup[$bytes]}, reference ${startup[$arm64_reference]} instructions"

for workload in "1% matching:100" "every record matching:1"; do
  label=${workload%:*} group=${workload##*:}
  folder="$scratch/group-$group"
  make_scan "$folder" "$size" "$group" 1
  say
  say "== $label: $size bytes, $records records, $matches matching =="
  expected=$(status_of_matches "$matches")
  declare -A beyond
  for program in "$neon" "$bytes" "$arm64_reference"; do
    count_instructions "$folder" "$program"
    [ "$run_status" = "$expected" ] || die "${name[$program]}: ended with $run_status, expected $expected"
    if [ "$program" = "$neon" ]; then
      mv "$folder/kestavl.ben" "$folder/neon.ben"
    else
      cmp "$folder/kestavl.ben" "$folder/neon.ben" || die "${name[$program]} wrote another list"
    fi
    beyond[$program]=$(per_record "$((instructions - ${startup[$program]}))" "$records")
    say "${name[$program]}: $instructions instructions, $(per_record "$instructions" "$records") per record, ${beyond[$program]} beyond start-up"
    sort -rn "$folder/functions" | head -n "$top" |
      awk -v n="$records" '{ printf "  %10d %8.2f per record  %s\n", $1, $1 / n, $2 }'
  done
  say "per record beyond start-up: NEON / byte loops $(ratio "${beyond[$neon]}" "${beyond[$bytes]}"), NEON / reference $(ratio "${beyond[$neon]}" "${beyond[$arm64_reference]}")"
done
