#!/usr/bin/env bash
# Instructions per record of KESTAV1, counted by valgrind --tool=callgrind.
#
# Makes two 10 MiB scan files FLISTBEN.WRK: one with 1% of the records
# matching (the scan), one with every full record matching (the writing of
# the list). For each, runs `KESTAV1 BEN` and the reference
# (bench/reference/kestav1_reference.c) under callgrind and prints the
# instructions executed in all (Ir, start-up and exit included) divided by
# the number of records, and KESTAV1's functions that execute the most
# instructions themselves (callgrind_annotate, self cost), each also per
# record. Instruction counts do not depend on the load of the machine, so
# they can be compared from one build to the next on a busy machine too.
# Before anything is counted, KESTAV1 and the reference run each in a
# folder of its own on each file: the exit statuses must agree and the list
# files must be the same bytes (cmp); the runs under callgrind are checked
# the same way.
#
# No target: the figures show where the time goes. A program built with
# link-time optimisation (as the Release build is) has most of the record
# layer inlined into the program's own loop; a build with -g and
# `callgrind_annotate --auto=yes` gives the cost per source line.
#
# Options (environment variable in brackets):
#   --build DIR    build folder [KESTAV_BUILD_DIR], default build/default
#   --no-build     take the programs in the build folder as they are
#   --scratch DIR  parent of the scratch folder [KESTAV_BENCH_SCRATCH],
#                  default ${TMPDIR:-/tmp}
#   --size BYTES   size of each scan file [KESTAV_BENCH_CALLGRIND_SIZE], 10485760
#   --top N        functions listed for each run, 10
#   --keep         keep the scratch folder (and the callgrind.out files in it)
# shellcheck disable=SC2154  # the options' variables, which value_option and flag_option set
set -euo pipefail
# shellcheck source=bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

value_option --size size "${KESTAV_BENCH_CALLGRIND_SIZE:-10485760}"
value_option --top top 10 1
parse_options "$@"
prepare_programs valgrind -- KESTAV1

# Two scan files, and up to three lists of each (136/129 of the file when
# every record matches), and a margin.
# shellcheck disable=SC2017  # whole records of 129 bytes, 136 bytes of list each
open_scratch $((2 * size + 4 * (size / 129 * 136) + 64 * 1048576))
build_bench_helpers "$scratch"

say "KESTAV1: $kestav1"
say "scratch: $scratch"
say "valgrind: $(valgrind --version)"

# Runs the command under callgrind in the folder; sets instructions (the
# total Ir) and run_status. The counts go to OUT.
count_instructions() {
  local dir=$1 out_file=$2; shift 2
  run_in "$dir" valgrind --quiet --tool=callgrind --callgrind-out-file="$out_file" "$@"
  instructions=$(sed -n 's/^summary: *//p' "$out_file")
  [ -n "$instructions" ] || die "no instruction count in $out_file"
}

# The functions with the highest self cost in a callgrind.out file, each
# with its share and its instructions per record.
top_functions() {
  local out_file=$1 per=$2
  callgrind_annotate --inclusive=no "$out_file" 2>/dev/null |
    awk -v top="$top" -v per="$per" '
      /^-+$/ { rule++; next }
      rule >= 6 && $1 ~ /^[0-9,]+$/ && shown < top {
        ir = $1; gsub(/,/, "", ir)
        line = $0
        sub(/^ *[0-9,]+ +\( */, "", line)  # leaves "50.63%) ???:function [object]"
        pct = line; sub(/%\).*/, "", pct)
        sub(/^[0-9.]+%\) +/, "", line)
        sub(/^[^:]*:/, "", line)            # the source file, ??? without -g
        sub(/ \[[^]]*\]$/, "", line)        # the object file
        printf "  %12s Ir %6.2f%% %8.2f per record  %s\n", $1, pct, ir / per, line
        shown++
      }'
}

for workload in "1% matching:100" "every record matching:1"; do
  label=${workload%:*} group=${workload##*:}
  folder="$scratch/group-$group"
  make_scan "$folder/program" "$size" "$group"
  mkdir "$folder/reference"
  ln "$folder/program/FLISTBEN.WRK" "$folder/reference/FLISTBEN.WRK"
  expected=$(status_of_matches "$matches")
  say
  say "== $label: $size bytes, $records records, $matches matching =="

  program_cmd=("$kestav1" BEN)
  reference_cmd=("$kestav1_reference" BEN)
  check_against_reference "$label" "$folder/program" "$folder/reference" kestavl.ben "$expected"
  # The runs under callgrind must give the same result too.
  cp "$folder/program/kestavl.ben" "$folder/expected.ben"
  count_instructions "$folder/program" "$folder/callgrind.out.kestav1" "$kestav1" BEN
  [ "$run_status" = "$expected" ] || die "KESTAV1 under callgrind ended with $run_status, expected $expected"
  cmp "$folder/program/kestavl.ben" "$folder/expected.ben" || die "KESTAV1 under callgrind wrote another list"
  program_instructions=$instructions
  count_instructions "$folder/reference" "$folder/callgrind.out.reference" "$kestav1_reference" BEN
  [ "$run_status" = "$expected" ] || die "the reference under callgrind ended with $run_status, expected $expected"
  cmp "$folder/reference/kestavl.ben" "$folder/expected.ben" || die "the reference under callgrind wrote another list"
  reference_instructions=$instructions

  say "KESTAV1    $program_instructions instructions: $(per_record "$program_instructions" "$records") per record"
  say "reference  $reference_instructions instructions: $(per_record "$reference_instructions" "$records") per record"
  say "KESTAV1 / reference: $(ratio "$program_instructions" "$reference_instructions")"
  say "KESTAV1's functions by their own instructions:"
  top_functions "$folder/callgrind.out.kestav1" "$records"
  say "the reference's:"
  top_functions "$folder/callgrind.out.reference" "$records" | head -n 5
  rm -f "$folder/program/kestavl.ben" "$folder/reference/kestavl.ben"
done
