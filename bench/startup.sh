#!/usr/bin/env bash
# Start-up cost of the two programs, timed with hyperfine against /bin/true,
# a process that does nothing. Both programs are short runs, so their wall
# time is almost all process start, run-frame set-up and exit.
#
#   KESTAV0 ABC hello   writes the 65-byte list file kestavl.abc
#   KESTAV1 ZZZ         in an empty folder: no scan file, ends with 0 and
#                       writes nothing
#
# Every KESTAV0 run but the first empties the list file the run before left
# (open mode 4), so its figure includes what the file system spends on
# truncating and rewriting a small file. To tell that apart from start-up,
# KESTAV0 is timed a second time with the list file removed before each run
# (hyperfine --prepare), so that each run creates a new file; the file
# system and its mount options are printed with the figures.
#
# hyperfine runs each command without a shell (-N), after a warm-up, and each
# comparison has its own /bin/true runs in the same folder. Both runs are
# checked first: exit status 0, the list file of KESTAV0 65 bytes long, the
# folder of KESTAV1 still empty.
#
# Target: each program's median within 1.5 x the median of /bin/true.
#
# Options (environment variable in brackets):
#   --build DIR    build folder [KESTAV_BUILD_DIR], default build/default
#   --no-build     take the programs in the build folder as they are
#   --scratch DIR  parent of the scratch folder [KESTAV_BENCH_SCRATCH],
#                  default ${TMPDIR:-/tmp}
#   --keep         keep the scratch folder
#   --runs N       timed runs of each command [KESTAV_BENCH_STARTUP_RUNS], 300
#   --warmup N     warm-up runs of each command, 30
# shellcheck disable=SC2154  # the options' variables, which value_option and flag_option set
set -euo pipefail
# shellcheck source=bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

value_option --runs runs "${KESTAV_BENCH_STARTUP_RUNS:-300}" 1
value_option --warmup warmup 30 0
parse_options "$@"
prepare_programs -- KESTAV1 KESTAV0
true_cmd=/bin/true
open_scratch $((16 * 1048576))
mkdir "$scratch/entry" "$scratch/empty"

# The runs being timed must be the runs meant.
status=0; (cd "$scratch/entry" && "$kestav0" ABC hello) || status=$?
[ "$status" = 0 ] || die "KESTAV0 ABC hello ended with $status, expected 0"
size=$(stat -c %s "$scratch/entry/kestavl.abc" 2>/dev/null || echo none)
[ "$size" = 65 ] || die "kestavl.abc has $size bytes, expected 65"
status=0; (cd "$scratch/empty" && "$kestav1" ZZZ) || status=$?
[ "$status" = 0 ] || die "KESTAV1 ZZZ ended with $status, expected 0"
[ -z "$(ls -A "$scratch/empty")" ] || die "KESTAV1 ZZZ wrote into its empty folder"

# Times PROGRAM's command against /bin/true in FOLDER; sets median_true,
# median_program and program_ratio.
# With prepare set, hyperfine runs it before every run of both commands.
compare_with_true() {
  local folder=$1 name=$2; shift 2
  local csv="$scratch/$name.csv" extra=()
  [ -n "${prepare:-}" ] && extra=(--prepare "$prepare")
  say
  say "== $name against $true_cmd in $(basename "$folder") folder ($runs runs each, $warmup warm-up)${prepare:+, before each run: $prepare} =="
  load_note
  (
    cd "$folder"
    hyperfine -N --warmup "$warmup" --runs "$runs" --export-csv "$csv" "${extra[@]}" \
      --command-name true "$true_cmd" \
      --command-name "$name" "$*"
  )
  load_note
  median_true=$(csv_median "$csv" true)
  median_program=$(csv_median "$csv" "$name")
  program_ratio=$(ratio "$median_program" "$median_true")
}

say "programs: $kestav0, $kestav1"
say "scratch file system: $(file_system_of "$scratch")"
prepare=""
compare_with_true "$scratch/entry" KESTAV0 "$kestav0 ABC hello"
k0_true=$median_true k0_median=$median_program k0_ratio=$program_ratio
prepare="rm -f kestavl.abc"
compare_with_true "$scratch/entry" KESTAV0-new "$kestav0 ABC hello"
k0n_true=$median_true k0n_median=$median_program k0n_ratio=$program_ratio
prepare=""
compare_with_true "$scratch/empty" KESTAV1 "$kestav1 ZZZ"
k1_true=$median_true k1_median=$median_program k1_ratio=$program_ratio
[ -z "$(ls -A "$scratch/empty")" ] || die "KESTAV1 ZZZ wrote into its empty folder"

us() { awk -v s="$1" 'BEGIN { printf "%.1f us", s * 1e6 }'; }
say
say "== results (medians) =="
say "KESTAV0 ABC hello  $(us "$k0_median") against /bin/true $(us "$k0_true"): ratio $k0_ratio (target <= 1.5: $(verdict "$k0_ratio" 1.5))"
say "  the same, the list file removed before each run: $(us "$k0n_median") against $(us "$k0n_true"): ratio $k0n_ratio (for comparison)"
say "KESTAV1 ZZZ        $(us "$k1_median") against /bin/true $(us "$k1_true"): ratio $k1_ratio (target <= 1.5: $(verdict "$k1_ratio" 1.5))"
