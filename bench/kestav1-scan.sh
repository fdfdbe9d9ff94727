#!/usr/bin/env bash
# Scan throughput and memory of KESTAV1.
#
# Makes a 1 GiB scan file FLISTBEN.WRK (129-byte records, 1% of them with a
# path ending in ".GIF") in a scratch folder and times, side by side in one
# hyperfine run on a warm page cache:
#   KESTAV1     `KESTAV1 BEN`
#   dd          `dd if=FLISTBEN.WRK of=/dev/null bs=4096`, the same file read
#               in the same 4096-byte pieces as the record layer's buffer
#   reference   bench/reference/kestav1_reference.c, the fastest plain C
#               reader we have for the same list file (the file read in
#               256 KiB pieces, an SSE2 search for the path's NUL, the list
#               written in 1 MiB pieces)
# Then reports the peak resident memory of KESTAV1 (GNU time -v) on a 1 MiB
# and on the 1 GiB file.
# Before anything is timed, KESTAV1 and the reference run on both files,
# each in a folder of its own: their exit statuses must agree and their list
# files must be the same bytes (cmp). Every KESTAV1 run is checked too:
# exit status min(matches, 255) and a list file of 136 bytes per match.
#
# Targets: KESTAV1 median at most 1.0 x dd's (aim 0.6) and at most 2.0 x the
# reference's; peak RSS under 4 MiB on both files, and flat: the 1 GiB
# figure at most 64 KiB above the 1 MiB one.
#
# Options (environment variable in brackets):
#   --build DIR    build folder [KESTAV_BUILD_DIR], default build/default
#   --no-build     take the programs in the build folder as they are
#   --scratch DIR  parent of the scratch folder [KESTAV_BENCH_SCRATCH],
#                  default ${TMPDIR:-/tmp}
#   --size BYTES   size of the large scan file [KESTAV_BENCH_SIZE], 1073741824
#   --runs N       timed runs of each command per round [KESTAV_BENCH_RUNS], 10;
#                  at least 10, fewer are refused
#   --rounds N     hyperfine rounds [KESTAV_BENCH_ROUNDS], 3; the order of the
#                  commands is reversed from round to round, so that a
#                  machine that gets busier or quieter favours none; the
#                  figures are the medians over the rounds
#   --keep         keep the scratch folder
# shellcheck disable=SC2154  # the options' variables, which value_option and flag_option set
set -euo pipefail
# shellcheck source=bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

value_option --size large_size "${KESTAV_BENCH_SIZE:-1073741824}"
value_option --runs runs "${KESTAV_BENCH_RUNS:-10}" 10
value_option --rounds rounds "${KESTAV_BENCH_ROUNDS:-3}" 1
parse_options "$@"
small_size=1048576
prepare_programs hyperfine time -- KESTAV1

# Room for both scan files, the list files (136 bytes per hundred records)
# and a margin.
open_scratch $((large_size + small_size + large_size / 90 + 64 * 1048576))

build_bench_helpers "$scratch"

say "KESTAV1: $kestav1"
say "scratch: $scratch"
load_note

start=$(date +%s.%N)
make_scan "$scratch/small" "$small_size"
small_matches=$matches
make_scan "$scratch/large" "$large_size"
large_matches=$matches
say "scan files made in $(seconds_since "$start") s:" \
    "$small_size bytes ($small_matches matches), $large_size bytes ($large_matches matches)"

checked_run "$scratch/small" "$small_matches"
checked_run "$scratch/large" "$large_matches"

# The reference must write what KESTAV1 writes, and end alike, on both
# files. Each runs in a folder of its own holding a link to the scan file.
program_cmd=("$kestav1" BEN)
reference_cmd=("$kestav1_reference" BEN)
check_scan_file "small scan file" "$scratch/small/FLISTBEN.WRK" "$small_matches"
check_scan_file "large scan file" "$scratch/large/FLISTBEN.WRK" "$large_matches"
settle

say
say "== wall time, warm cache: KESTAV1 BEN, dd bs=4096 and the reference ($rounds rounds of $runs runs each) =="
warmup=1
timed_rounds "$scratch/large" \
  KESTAV1 "$kestav1 BEN" \
  dd "dd if=FLISTBEN.WRK of=/dev/null bs=4096" \
  reference "$kestav1_reference BEN"
# The timed runs replaced the list file; it must still be the whole list.
checked_run "$scratch/large" "$large_matches"
# A warm cache means the whole scan file is in the page cache.
if command -v fincore >/dev/null; then
  cached=$(fincore -b -n -o RES "$scratch/large/FLISTBEN.WRK" | tr -d ' ')
  say "page cache holds $cached bytes (whole pages) of the $large_size-byte scan file"
fi

kestav1_median=$(rounds_median KESTAV1)
dd_median=$(rounds_median dd)
reference_median=$(rounds_median reference)
dd_ratio=$(ratio "$kestav1_median" "$dd_median")
reference_ratio=$(ratio "$kestav1_median" "$reference_median")

say
say "== peak resident memory of KESTAV1 (GNU time -v) =="
checked_run "$scratch/small" "$small_matches" 1
small_peak=$peak_kib
checked_run "$scratch/large" "$large_matches" 1
large_peak=$peak_kib
growth=$((large_peak - small_peak))

say
say "== results =="
say "KESTAV1 median    $(seconds "$kestav1_median") (median over the rounds)"
say "dd median         $(seconds "$dd_median")"
say "reference median  $(seconds "$reference_median")"
say "KESTAV1 / dd         $dd_ratio (target <= 1.0: $(verdict "$dd_ratio" 1.0); aim <= 0.6: $(verdict "$dd_ratio" 0.6))"
say "KESTAV1 / reference  $reference_ratio (target <= 2.0: $(verdict "$reference_ratio" 2.0))"
say "reference / dd       $(ratio "$reference_median" "$dd_median") (for comparison)"
say "per round: KESTAV1 / dd $(round_ratios KESTAV1 dd); KESTAV1 / reference $(round_ratios KESTAV1 reference)"
say "peak RSS, $small_size-byte file: $small_peak KiB (target < 4096 KiB: $(verdict "$small_peak" 4095))"
say "peak RSS, $large_size-byte file: $large_peak KiB (target < 4096 KiB: $(verdict "$large_peak" 4095))"
say "peak RSS growth from the small to the large file: $growth KiB (target flat, <= 64 KiB: $(verdict "$growth" 64))"
say "exit status and list file size checked on every size: $small_matches and $large_matches matches"
