#!/usr/bin/env bash
# Scan throughput and memory of KESTAV1.
#
# Makes a 1 GiB scan file FLISTBEN.WRK (129-byte records, 1% of them with a
# path ending in ".GIF") in a scratch folder and times `KESTAV1 BEN` against
# `dd if=FLISTBEN.WRK of=/dev/null bs=4096`, the same file read in the same
# 4096-byte pieces, with hyperfine on a warm cache. Then reports the peak
# resident memory of KESTAV1 (GNU time -v) on a 1 MiB and on the 1 GiB file.
# Every KESTAV1 run is checked: exit status min(matches, 255) and a list
# file of 136 bytes per match (two 66-byte records, CR, LF between lines,
# 0x1A at the end).
#
# Targets: KESTAV1 median within 1.5 x dd's (aim 1.25); peak RSS <= 4 MiB.
#
# Options (environment variable in brackets):
#   --build DIR    build folder [KESTAV_BUILD_DIR], default build/default
#   --no-build     take the programs in the build folder as they are
#   --scratch DIR  parent of the scratch folder [KESTAV_BENCH_SCRATCH],
#                  default ${TMPDIR:-/tmp}
#   --size BYTES   size of the large scan file [KESTAV_BENCH_SIZE], 1073741824
#   --runs N       timed runs of each command per round [KESTAV_BENCH_RUNS], 10
#   --rounds N     hyperfine rounds [KESTAV_BENCH_ROUNDS], 3; the order of the
#                  two commands alternates from round to round, so that a
#                  machine that gets busier or quieter does not favour one;
#                  the figures are the medians over the rounds
#   --keep         keep the scratch folder
set -euo pipefail
bench_dir=$(cd "$(dirname "$0")" && pwd)
. "$bench_dir/bench-lib.sh"

build_dir=${KESTAV_BUILD_DIR:-$repo_dir/build/default}
scratch_parent=${KESTAV_BENCH_SCRATCH:-${TMPDIR:-/tmp}}
large_size=${KESTAV_BENCH_SIZE:-1073741824}
runs=${KESTAV_BENCH_RUNS:-10}
rounds=${KESTAV_BENCH_ROUNDS:-3}
small_size=1048576
no_build=0
keep=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build_dir=$2; shift 2 ;;
    --no-build) no_build=1; shift ;;
    --scratch) scratch_parent=$2; shift 2 ;;
    --size) large_size=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'; exit 0 ;;
    *) die "unknown option $1 (see --help)" ;;
  esac
done
[ "$runs" -ge 10 ] || die "--runs must be at least 10"
[ "$rounds" -ge 1 ] || die "--rounds must be at least 1"
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)

ensure_bench_tools
build_programs "$build_dir" KESTAV1
kestav1="$build_dir/listbuild/KESTAV1"
[ -x "$kestav1" ] || die "no KESTAV1 in $build_dir/listbuild"

# Room for both scan files, the list files (136 bytes per hundred records)
# and a margin.
mkdir -p "$scratch_parent"
need_free_space "$scratch_parent" $((large_size + small_size + large_size / 90 + 64 * 1048576))
scratch=$(make_scratch "$scratch_parent")
if [ "$keep" = 1 ]; then
  trap 'say "scratch folder kept: $scratch"' EXIT
else
  trap 'rm -rf "$scratch"' EXIT
fi

generator="$scratch/make_scan_file"
g++ -std=c++20 -O2 -Wall -Wextra -o "$generator" "$bench_dir/make_scan_file.cpp"

# Makes FLISTBEN.WRK of the given size in the given folder; sets matches.
make_scan() {
  local dir=$1 size=$2 summary
  mkdir -p "$dir"
  summary=$("$generator" "$dir/FLISTBEN.WRK" "$size")
  matches=${summary##*matches=}
}

# One KESTAV1 run in the folder, checked; with measure=1 under GNU time.
checked_run() {
  local dir=$1 expected_matches=$2 measure=${3:-0}
  local expected_status=$((expected_matches < 255 ? expected_matches : 255))
  local expected_bytes=$((expected_matches * 136))
  (
    cd "$dir"
    if [ "$measure" = 1 ]; then
      measure_peak_rss "$kestav1" BEN
      echo "$run_status $peak_kib"
    else
      status=0; "$kestav1" BEN || status=$?
      echo "$status -"
    fi
  ) >"$scratch/run.out"
  read -r got_status got_peak <"$scratch/run.out"
  local got_bytes=0
  [ -f "$dir/kestavl.ben" ] && got_bytes=$(stat -c %s "$dir/kestavl.ben")
  [ "$got_status" = "$expected_status" ] ||
    die "KESTAV1 in $dir ended with $got_status, expected $expected_status"
  [ "$got_bytes" = "$expected_bytes" ] ||
    die "kestavl.ben in $dir has $got_bytes bytes, expected $expected_bytes"
  peak_kib=$got_peak
}

say "KESTAV1: $kestav1"
say "scratch: $scratch"
load_note

start=$(date +%s.%N)
make_scan "$scratch/small" "$small_size"
small_matches=$matches
make_scan "$scratch/large" "$large_size"
large_matches=$matches
say "scan files made in $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s:" \
    "$small_size bytes ($small_matches matches), $large_size bytes ($large_matches matches)"

checked_run "$scratch/small" "$small_matches"
checked_run "$scratch/large" "$large_matches"

say
say "== wall time, warm cache: KESTAV1 BEN against dd bs=4096 ($rounds rounds of $runs runs each) =="
kestav1_cmd=(--command-name KESTAV1 "$kestav1 BEN")
dd_cmd=(--command-name dd "dd if=FLISTBEN.WRK of=/dev/null bs=4096")
kestav1_medians=() dd_medians=() round_ratios=()
for round in $(seq 1 "$rounds"); do
  say
  say "-- round $round of $rounds --"
  load_note
  csv="$scratch/scan-$round.csv"
  if [ $((round % 2)) = 1 ]; then order=("${kestav1_cmd[@]}" "${dd_cmd[@]}"); else order=("${dd_cmd[@]}" "${kestav1_cmd[@]}"); fi
  (
    cd "$scratch/large"
    hyperfine -N --ignore-failure --warmup 1 --runs "$runs" --export-csv "$csv" "${order[@]}"
  )
  load_note
  kestav1_medians+=("$(csv_median "$csv" KESTAV1)")
  dd_medians+=("$(csv_median "$csv" dd)")
  round_ratios+=("$(ratio "${kestav1_medians[-1]}" "${dd_medians[-1]}")")
  printf 'round %d: KESTAV1 median %.4f s, dd median %.4f s, ratio %s\n' \
    "$round" "${kestav1_medians[-1]}" "${dd_medians[-1]}" "${round_ratios[-1]}"
done
# The timed runs replaced the list file; it must still be the whole list.
checked_run "$scratch/large" "$large_matches"
# A warm cache means the whole scan file is in the page cache.
if command -v fincore >/dev/null; then
  cached=$(fincore -b -n -o RES "$scratch/large/FLISTBEN.WRK" | tr -d ' ')
  say "page cache holds $cached bytes (whole pages) of the $large_size-byte scan file"
fi

kestav1_median=$(median_of "${kestav1_medians[@]}")
dd_median=$(median_of "${dd_medians[@]}")
scan_ratio=$(ratio "$kestav1_median" "$dd_median")

say
say "== peak resident memory of KESTAV1 (GNU time -v) =="
checked_run "$scratch/small" "$small_matches" 1
small_peak=$peak_kib
checked_run "$scratch/large" "$large_matches" 1
large_peak=$peak_kib

verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit ? "met" : "MISSED") }'; }
say
say "== results =="
printf 'KESTAV1 median   %.4f s (median over the rounds)\n' "$kestav1_median"
printf 'dd median        %.4f s\n' "$dd_median"
say "ratio            $scan_ratio (target <= 1.5: $(verdict "$scan_ratio" 1.5); aim <= 1.25: $(verdict "$scan_ratio" 1.25))"
say "peak RSS, $small_size-byte file: $small_peak KiB (target <= 4096 KiB: $(verdict "$small_peak" 4096))"
say "peak RSS, $large_size-byte file: $large_peak KiB (target <= 4096 KiB: $(verdict "$large_peak" 4096))"
say "ratio per round  ${round_ratios[*]}"
say "exit status and list file size checked on every size: $small_matches and $large_matches matches"
