#!/usr/bin/env bash
# The list builder when every record is listed: the write path of KESTAV1.
#
# Makes a 256 MiB scan file FLISTBEN.WRK in which every full 129-byte record
# has a path ending in ".GIF" (the short last record never matches), so that
# each record becomes a path record and a name record in kestavl.ben, about
# 283 MB of list. Times, side by side in one hyperfine run on a warm page
# cache:
#   KESTAV1           `KESTAV1 BEN`
#   reference-4k      bench/reference/kestav1_reference.c --pieces: the same
#                     list written in 4096-byte pieces, as KESTAV1 must
#                     write it (a full disk is reported on the write whose
#                     transfer failed)
#   reference-1m      the same reader writing 1 MiB pieces, for comparison
# The list file is removed (untimed, hyperfine --prepare) before each run, so
# that every run creates it: replacing a 283 MB list would add the file
# system's cost of freeing it and, on ext4, a write-back started at close
# (see README.md); --replace times that case instead.
# Before anything is timed, KESTAV1 and the reference run each in a folder
# of its own: the exit statuses (255) must agree and the list files must be
# the same bytes (cmp).
#
# Target: KESTAV1 median at most 1.15 x that of reference-4k.
#
# Options (environment variable in brackets):
#   --build DIR    build folder [KESTAV_BUILD_DIR], default build/default
#   --no-build     take the programs in the build folder as they are
#   --scratch DIR  parent of the scratch folder [KESTAV_BENCH_SCRATCH],
#                  default ${TMPDIR:-/tmp}
#   --size BYTES   size of the scan file [KESTAV_BENCH_LIST_SIZE], 268435456
#   --runs N       timed runs of each command per round [KESTAV_BENCH_RUNS], 10
#   --rounds N     hyperfine rounds [KESTAV_BENCH_ROUNDS], 3, the order of the
#                  commands reversed from round to round; the figures are
#                  the medians over the rounds
#   --replace      let each run replace the list file of the run before
#   --keep         keep the scratch folder
# shellcheck disable=SC2154  # the options' variables, which value_option and flag_option set
set -euo pipefail
# shellcheck source=bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

value_option --size size "${KESTAV_BENCH_LIST_SIZE:-268435456}"
value_option --runs runs "${KESTAV_BENCH_RUNS:-10}" 3
value_option --rounds rounds "${KESTAV_BENCH_ROUNDS:-3}" 1
flag_option --replace replace
parse_options "$@"
prepare_programs hyperfine -- KESTAV1

# Room for the scan file and three lists at once (the timed folder's and
# the two of the check; each list is 136/129 of the scan file) and a margin.
# shellcheck disable=SC2017  # whole records of 129 bytes, 136 bytes of list each
list_bytes=$((size / 129 * 136))
open_scratch $((size + 3 * list_bytes + 64 * 1048576))
build_bench_helpers "$scratch"

say "KESTAV1: $kestav1"
say "scratch: $scratch ($(file_system_of "$scratch" FSTYPE))"
load_note
make_scan "$scratch/list" "$size" 1
say "scan file: $size bytes, $records records, $matches matching ($((matches * 136)) bytes of list)"

program_cmd=("$kestav1" BEN)
reference_cmd=("$kestav1_reference" --pieces BEN)
check_scan_file "every record matching" "$scratch/list/FLISTBEN.WRK" "$matches"
checked_run "$scratch/list" "$matches"
settle

say
if [ "$replace" = 1 ]; then
  prepare="" how="each run replacing the list file of the run before"
else
  prepare="rm -f kestavl.ben" how="the list file removed before each run"
fi
say "== wall time, warm cache, every record listed: KESTAV1 BEN and the reference ($rounds rounds of $runs runs each, $how) =="
warmup=1
timed_rounds "$scratch/list" \
  KESTAV1 "$kestav1 BEN" \
  reference-4k "$kestav1_reference --pieces BEN" \
  reference-1m "$kestav1_reference BEN"
# The timed runs replaced the list file; it must still be the whole list.
checked_run "$scratch/list" "$matches"

kestav1_median=$(rounds_median KESTAV1)
pieces_median=$(rounds_median reference-4k)
large_median=$(rounds_median reference-1m)
pieces_ratio=$(ratio "$kestav1_median" "$pieces_median")

say
say "== results =="
say "KESTAV1 median        $(seconds "$kestav1_median") (median over the rounds)"
say "reference-4k median   $(seconds "$pieces_median")"
say "reference-1m median   $(seconds "$large_median")"
say "KESTAV1 / reference-4k  $pieces_ratio (target <= 1.15: $(verdict "$pieces_ratio" 1.15))"
say "KESTAV1 / reference-1m  $(ratio "$kestav1_median" "$large_median") (for comparison)"
say "per round: KESTAV1 / reference-4k $(round_ratios KESTAV1 reference-4k)"
say "per record: KESTAV1 $(awk -v t="$kestav1_median" -v n="$records" 'BEGIN { printf "%.1f ns", t / n * 1e9 }'), reference-4k $(awk -v t="$pieces_median" -v n="$records" 'BEGIN { printf "%.1f ns", t / n * 1e9 }')"
