#!/usr/bin/env bash
# KESTAV1 in a crowded directory: what finding its files whatever their case
# costs when the directory holds many other files.
#
# Four folders, each with the bundled example scan file (7 records, 4 of
# them matching, exit status 4) and a list file of an earlier run:
#   crowded-upper   200,000 other files, and FLISTABC.WRK and KESTAVL.ABC in
#                   upper case: the exact (lower-case) names do not exist, so
#                   each lookup has to search the directory
#   alone-upper     the same two upper-case files and nothing else
#   crowded-lower   200,000 other files, flistabc.wrk and kestavl.abc
#   alone-lower     flistabc.wrk and kestavl.abc and nothing else
# The other files are empty, with 8.3 names as long as the program's own
# (F0000001.DAT ...), so that every one of them is compared by a search.
# `KESTAV1 ABC` is timed in each folder with hyperfine (no shell), a
# hyperfine run per folder (a program runs in the folder it is started in,
# and a wrapper that changes folder would add its own start-up to both sides
# of the ratio), in rounds whose order is reversed from round to round; the
# figures are the medians over the rounds.
# Before anything is timed, KESTAV1 and the reference
# (bench/reference/kestav1_reference.c) run in each layout, each in a folder
# of its own: the exit statuses must agree and the list files must be the
# same bytes (cmp), rewritten under the name they had.
#
# Target: crowded-upper median at most 2.0 x alone-upper's. The lower-case
# pair is printed for comparison.
#
# Options (environment variable in brackets):
#   --build DIR    build folder [KESTAV_BUILD_DIR], default build/default
#   --no-build     take the programs in the build folder as they are
#   --scratch DIR  parent of the scratch folder [KESTAV_BENCH_SCRATCH],
#                  default ${TMPDIR:-/tmp}
#   --files N      other files in each crowded folder [KESTAV_BENCH_FILES],
#                  200000
#   --runs N       timed runs at least in each folder per round
#                  [KESTAV_BENCH_LOOKUP_RUNS], 20; hyperfine goes on up to
#                  3 seconds
#   --rounds N     rounds [KESTAV_BENCH_ROUNDS], 3
#   --keep         keep the scratch folder
# shellcheck disable=SC2154  # the options' variables, which value_option and flag_option set
set -euo pipefail
# shellcheck source=bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

value_option --files files "${KESTAV_BENCH_FILES:-200000}" 1
value_option --runs runs "${KESTAV_BENCH_LOOKUP_RUNS:-20}" 3
value_option --rounds rounds "${KESTAV_BENCH_ROUNDS:-3}" 1
parse_options "$@"
[ "$files" -le 9999999 ] || die "--files must be 1 to 9999999"
prepare_programs hyperfine -- KESTAV1
example="$repo_dir/examples/FLISTABC.WRK"
[ -f "$example" ] || die "no example scan file $example"

# Directory blocks of two crowded folders (about 40 bytes an entry on ext4)
# and a margin; and the inodes.
mkdir -p "$scratch_parent"
free_inodes=$(df -P -i "$scratch_parent" | awk 'NR == 2 { print $4 }')
if [ "$free_inodes" != - ] && [ "$free_inodes" -lt $((2 * files + 1000)) ]; then
  die "$scratch_parent has $free_inodes inodes free, the benchmark needs $((2 * files + 1000))"
fi
open_scratch $((2 * files * 64 + 64 * 1048576))
build_bench_helpers "$scratch"

say "KESTAV1: $kestav1"
say "scratch: $scratch ($(file_system_of "$scratch"))"
load_note

# Fills the folder with the given number of empty files named F0000001.DAT
# and so on.
crowd() {
  local dir=$1
  (cd "$dir" && seq -f 'F%07.0f.DAT' 1 "$files" | xargs touch)
}

# The scan file and a list file of an earlier run, in upper or lower case.
own_files() {
  local dir=$1 case_=$2
  if [ "$case_" = upper ]; then
    cp "$example" "$dir/FLISTABC.WRK"
    printf 'an earlier list\r\x1a' >"$dir/KESTAVL.ABC"
  else
    cp "$example" "$dir/flistabc.wrk"
    printf 'an earlier list\r\x1a' >"$dir/kestavl.abc"
  fi
}

layouts=(crowded-upper alone-upper crowded-lower alone-lower)
start=$(date +%s.%N)
for layout in "${layouts[@]}"; do
  mkdir "$scratch/$layout"
  case $layout in crowded-*) crowd "$scratch/$layout" ;; esac
  own_files "$scratch/$layout" "${layout#*-}"
done
say "folders made in $(seconds_since "$start") s, $files other files in each crowded one"

# The reference runs in a copy of the layout without the crowd: what it
# writes does not depend on the other files. Its files keep their case, so
# the list file must be rewritten under the same name by both.
program_cmd=("$kestav1" ABC)
reference_cmd=("$kestav1_reference" ABC)
# check_layouts [WHEN]: every layout, the label followed by WHEN.
check_layouts() {
  local layout
  for layout in "${layouts[@]}"; do
    mkdir "$scratch/check-reference"
    own_files "$scratch/check-reference" "${layout#*-}"
    check_against_reference "$layout${1:-}" "$scratch/$layout" "$scratch/check-reference" 'kestavl.abc' 4
    rm -rf "$scratch/check-reference"
  done
}
check_layouts
settle

# Times KESTAV1 ABC in one folder: at least $runs runs, and as many more as
# fit in hyperfine's 3 seconds, so that a run of a few milliseconds is
# timed over a stretch long enough not to hang on a moment's disturbance.
# Prints the round's median; adds it to round_medians[LAYOUT].
time_in() {
  local layout=$1 round=$2 csv="$scratch/$1-$2.csv"
  (cd "$scratch/$layout" && hyperfine -N --ignore-failure --warmup 3 --min-runs "$runs" \
    --export-csv "$csv" --command-name "$layout" "$kestav1 ABC")
  round_medians[$layout]+="$(csv_median "$csv" "$layout") "
  awk -F, 'NR == 2 { printf "round %d: %-14s median %.6f s (user %.6f s, system %.6f s)\n", r, $1, $(NF - 4), $(NF - 3), $(NF - 2) }' \
    r="$round" "$csv"
}

say
say "== wall time of KESTAV1 ABC in each folder ($rounds rounds of at least $runs runs and 3 s each) =="
for round in $(seq 1 "$rounds"); do
  say
  say "-- round $round of $rounds --"
  load_note
  if [ $((round % 2)) = 1 ]; then order=("${layouts[@]}"); else order=(alone-lower crowded-lower alone-upper crowded-upper); fi
  for layout in "${order[@]}"; do time_in "$layout" "$round"; done
  load_note
done
# The timed runs rewrote the list files; they must still be the list.
check_layouts ", after the timed runs"

median_crowded_upper=$(rounds_median crowded-upper)
median_alone_upper=$(rounds_median alone-upper)
median_crowded_lower=$(rounds_median crowded-lower)
median_alone_lower=$(rounds_median alone-lower)
upper_ratio=$(ratio "$median_crowded_upper" "$median_alone_upper")
lower_ratio=$(ratio "$median_crowded_lower" "$median_alone_lower")

say
say "== results (medians over the rounds) =="
say "upper-case names: crowded $(seconds "$median_crowded_upper"), alone $(seconds "$median_alone_upper"): ratio $upper_ratio (target <= 2.0: $(verdict "$upper_ratio" 2.0))"
say "lower-case names: crowded $(seconds "$median_crowded_lower"), alone $(seconds "$median_alone_lower"): ratio $lower_ratio (for comparison)"
say "per round: upper $(round_ratios crowded-upper alone-upper); lower $(round_ratios crowded-lower alone-lower)"
say "crowded, upper against lower case: $(ratio "$median_crowded_upper" "$median_crowded_lower") (for comparison)"
