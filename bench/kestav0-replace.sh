#!/usr/bin/env bash
# KESTAV0 replacing its list file, against the least a program has to do for
# the same result.
#
# In a scratch folder that holds the list file kestavl.abc of an earlier
# run, times, side by side in one hyperfine run (no shell, warm-up runs):
#   true        /bin/true, a process that does nothing (linked dynamically)
#   KESTAV0     `KESTAV0 ABC hello`, which empties the 65-byte list file of
#               the run before and writes it again, as in a batch job
#   reference   bench/reference/kestav0_reference.c: a static C program
#               that opens kestavl.abc (creating or emptying it), writes the
#               same 65 bytes in one piece and closes it
# in rounds whose order is reversed from round to round; the figures are the
# medians over the rounds. Then counts the system calls each of the three
# makes (strace -f -c) and lists them by name (strace -f).
# Before anything is timed, KESTAV0 and the reference run each in a folder
# of its own, once over an existing list file and once with none: both must
# end with 0 and leave the same 65 bytes (cmp).
#
# Target: KESTAV0 median at most 1.10 x the reference's; /bin/true is
# printed beside them.
#
# Options (environment variable in brackets):
#   --build DIR    build folder [KESTAV_BUILD_DIR], default build/default
#   --no-build     take the programs in the build folder as they are
#   --scratch DIR  parent of the scratch folder [KESTAV_BENCH_SCRATCH],
#                  default ${TMPDIR:-/tmp}
#   --keep         keep the scratch folder
#   --runs N       timed runs of each command per round [KESTAV_BENCH_STARTUP_RUNS], 300
#   --warmup N     warm-up runs of each command per round, 30
#   --rounds N     hyperfine rounds [KESTAV_BENCH_ROUNDS], 5: a run of a few
#                  milliseconds is easily disturbed, and more rounds in
#                  alternating order make the medians steadier
#   --traces       print every system call of KESTAV0 and the reference,
#                  with its arguments, not only their names
# shellcheck disable=SC2154  # the options' variables, which value_option and flag_option set
set -euo pipefail
# shellcheck source=bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

value_option --runs runs "${KESTAV_BENCH_STARTUP_RUNS:-300}" 10
value_option --rounds rounds "${KESTAV_BENCH_ROUNDS:-5}" 1
value_option --warmup warmup 30 0
flag_option --traces traces
parse_options "$@"
prepare_programs hyperfine strace -- KESTAV0
true_cmd=/bin/true
open_scratch $((16 * 1048576))
build_bench_helpers "$scratch"

say "KESTAV0: $kestav0"
say "scratch: $scratch ($(file_system_of "$scratch"))"
load_note

# A list file of an earlier run, with another text.
earlier_list() {
  local dir=$1
  run_in "$dir" "$kestav0" ABC "an earlier entry"
  [ "$run_status" = 0 ] || die "KESTAV0 ABC an earlier entry ended with $run_status, expected 0"
}

program_cmd=("$kestav0" ABC hello)
reference_cmd=("$kestav0_reference")
for existing in yes no; do
  mkdir "$scratch/check-program" "$scratch/check-reference"
  if [ "$existing" = yes ]; then
    earlier_list "$scratch/check-program"
    earlier_list "$scratch/check-reference"
    label="over an earlier list file"
  else
    label="with no list file"
  fi
  check_against_reference "$label" "$scratch/check-program" "$scratch/check-reference" kestavl.abc 0
  size=$(stat -c %s "$scratch/check-program/kestavl.abc")
  [ "$size" = 65 ] || die "kestavl.abc has $size bytes, expected 65"
  rm -rf "$scratch/check-program" "$scratch/check-reference"
done

mkdir "$scratch/entry"
earlier_list "$scratch/entry"
say
say "== wall time: /bin/true, KESTAV0 ABC hello and the reference, replacing kestavl.abc ($rounds rounds of $runs runs each, $warmup warm-up) =="
timed_rounds "$scratch/entry" \
  true "$true_cmd" \
  KESTAV0 "$kestav0 ABC hello" \
  reference "$kestav0_reference"
# The timed runs rewrote the list file; it must still be the reference's.
mkdir "$scratch/after"
run_in "$scratch/after" "$kestav0_reference"
cmp "$scratch/entry/kestavl.abc" "$scratch/after/kestavl.abc" ||
  die "kestavl.abc after the timed runs is not the reference's"

true_median=$(rounds_median true)
kestav0_median=$(rounds_median KESTAV0)
reference_median=$(rounds_median reference)
replace_ratio=$(ratio "$kestav0_median" "$reference_median")

# System calls of one run, each over the list file of the run before: the
# total of strace -f -c (which leaves out the execve that starts the
# program), and the calls by name in the order of their first call from a
# trace of a second run (strace -f, one line per call, the execve first), or
# the whole trace. Sets calls.
count_calls() {
  local name=$1; shift
  local trace="$scratch/$name.trace" summary="$scratch/$name.summary"
  (cd "$scratch/entry" && strace -f -c -o "$summary" "$@") || true
  (cd "$scratch/entry" && strace -f -qq -o "$trace" "$@") || true
  calls=$(awk '$NF == "total" { print $4 }' "$summary")
  say
  say "-- $name: $calls system calls (strace -c), $(wc -l <"$trace") lines of trace --"
  if [ "$traces" = 1 ] && [ "$name" != true ]; then
    cat "$trace"
  else
    sed -E 's/^([0-9]+ +)?([a-z0-9_]+)\(.*/\2/' "$trace" | awk '
      { if (!($1 in n)) order[++k] = $1; n[$1]++ }
      END { for (i = 1; i <= k; ++i) printf "%s%s %d", (i > 1 ? ", " : ""), order[i], n[order[i]]; print "" }'
  fi
}
say
say "== system calls: the count of strace -f -c, the calls by name from strace -f in the order of their first call =="
count_calls true "$true_cmd"; true_calls=$calls
count_calls KESTAV0 "$kestav0" ABC hello; kestav0_calls=$calls
count_calls reference "$kestav0_reference"; reference_calls=$calls

say
say "== results (medians over the rounds) =="
say "KESTAV0 ABC hello  $(seconds "$kestav0_median"), $kestav0_calls system calls"
say "reference          $(seconds "$reference_median"), $reference_calls system calls"
say "/bin/true          $(seconds "$true_median"), $true_calls system calls"
say "KESTAV0 / reference  $replace_ratio (target <= 1.10: $(verdict "$replace_ratio" 1.10))"
say "KESTAV0 / true       $(ratio "$kestav0_median" "$true_median"); reference / true $(ratio "$reference_median" "$true_median") (for comparison)"
say "per round: KESTAV0 / reference $(round_ratios KESTAV0 reference)"
