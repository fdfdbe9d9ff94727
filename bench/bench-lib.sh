# shellcheck shell=bash
# Helpers shared by the benchmark scripts; sourced, not run.
# The callers set -euo pipefail before they source this file.
# shellcheck disable=SC2154  # what the callers set: runs, rounds, the commands

bench_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
repo_dir=$(cd "$bench_dir/.." && pwd)

say() { printf '%s\n' "$*"; }
die() { printf '%s: %s\n' "$(basename "$0")" "$*" >&2; exit 1; }

# The preamble every benchmark runs, in this order:
#   value_option and flag_option   the script's own options (below)
#   parse_options "$@"        the options, and the least value of each
#   prepare_programs TOOL... -- TARGET...
#                             the tools of ensure_bench_tools, then the
#                             named programs built (build_programs) and
#                             found: sets kestav1 and kestav0
#   open_scratch BYTES        a new scratch folder with that much room, and
#                             the trap that removes it (or keeps it)
#
# The options every benchmark takes, and their defaults (environment
# variables in brackets): --build DIR, the build folder [KESTAV_BUILD_DIR];
# --no-build, the programs as they are; --scratch DIR, the parent of the
# scratch folder [KESTAV_BENCH_SCRATCH]; --keep, keep the scratch folder;
# --help, the script's own comment.
build_dir=${KESTAV_BUILD_DIR:-$repo_dir/build/default}
scratch_parent=${KESTAV_BENCH_SCRATCH:-${TMPDIR:-/tmp}}
no_build=0
keep=0
declare -A value_options=() flag_options=() least_values=()
declared_options=()

# One of the script's own options, which takes a value:
#   value_option OPTION VARIABLE DEFAULT [LEAST]
# sets VARIABLE to DEFAULT (the caller writes the environment variable that
# may override it there, "${KESTAV_BENCH_RUNS:-10}"); OPTION sets it
# instead, and with LEAST given parse_options stops unless the value is a
# whole number of at least LEAST.
value_option() {
  value_options[$1]=$2
  printf -v "$2" '%s' "$3"
  declared_options+=("$1")
  [ $# -lt 4 ] || least_values[$1]=$4
}

# One of the script's own options, which takes no value: flag_option OPTION
# VARIABLE sets VARIABLE to 0, and OPTION sets it to 1.
flag_option() {
  flag_options[$1]=$2
  printf -v "$2" '%s' 0
}

parse_options() {
  local option
  while [ $# -gt 0 ]; do
    case "$1" in
      --build|--scratch)
        [ $# -ge 2 ] || die "$1 needs a value (see --help)"
        if [ "$1" = --build ]; then build_dir=$2; else scratch_parent=$2; fi
        shift 2 ;;
      --no-build) no_build=1; shift ;;
      --keep) keep=1; shift ;;
      -h|--help) sed -n '2,/^set -euo/p' "$0" | sed '$d; /^# shellcheck /d; s/^# \{0,1\}//'; exit 0 ;;
      *)
        if [ -n "${value_options[$1]:-}" ]; then
          [ $# -ge 2 ] || die "$1 needs a value (see --help)"
          printf -v "${value_options[$1]}" '%s' "$2"
          shift 2
        elif [ -n "${flag_options[$1]:-}" ]; then
          printf -v "${flag_options[$1]}" '%s' 1
          shift
        else
          die "unknown option $1 (see --help)"
        fi ;;
    esac
  done
  for option in "${declared_options[@]}"; do
    [ -z "${least_values[$option]:-}" ] || at_least "$option" "${!value_options[$option]}" "${least_values[$option]}"
  done
  mkdir -p "$build_dir"
  build_dir=$(cd "$build_dir" && pwd)
}

# Stops unless the option's value is a whole number of at least MIN.
at_least() {
  local option=$1 value=$2 min=$3
  if ! [[ "$value" =~ ^[0-9]+$ ]] || [ "$value" -lt "$min" ]; then
    die "$option must be at least $min"
  fi
}

# The tools, then the programs: prepare_programs TOOL... -- TARGET...
# (KESTAV1, KESTAV0). Sets kestav1 and kestav0 to the programs built.
prepare_programs() {
  local tools=() program
  while [ $# -gt 0 ] && [ "$1" != -- ]; do tools+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  ensure_bench_tools "${tools[@]}"
  build_programs "$build_dir" "$@"
  kestav1="$build_dir/listbuild/KESTAV1"
  kestav0="$build_dir/entrywrite/KESTAV0"
  for program in "$@"; do
    case "$program" in
      KESTAV1) [ -x "$kestav1" ] || die "no KESTAV1 in $build_dir/listbuild" ;;
      KESTAV0) [ -x "$kestav0" ] || die "no KESTAV0 in $build_dir/entrywrite" ;;
    esac
  done
}

# A new scratch folder under scratch_parent, once the parent has BYTES free;
# sets scratch. It is removed when the script ends, or kept with --keep.
open_scratch() {
  mkdir -p "$scratch_parent"
  need_free_space "$scratch_parent" "$1"
  scratch=$(mktemp -d "$scratch_parent/kestav-bench.XXXXXX")
  if [ "$keep" = 1 ]; then
    trap 'say "scratch folder kept: $scratch"' EXIT
  else
    trap 'rm -rf "$scratch"' EXIT
  fi
}

# The tools a benchmark uses: g++ for the scan-file generator, gcc and the
# static C library for the reference programs, and those the caller names
# among hyperfine, time (GNU time, /usr/bin/time; the shell's own `time`
# keyword has no -v), strace and valgrind; hyperfine and time when it names
# none. As root they are installed when missing; otherwise the script names
# the packages and stops.
ensure_bench_tools() {
  local missing=() tool
  command -v g++ >/dev/null || missing+=(g++)
  command -v gcc >/dev/null || missing+=(gcc)
  [ -e /usr/lib/x86_64-linux-gnu/libc.a ] || [ "$(uname -m)" != x86_64 ] || missing+=(libc6-dev)
  [ $# -gt 0 ] || set -- hyperfine time
  for tool in "$@"; do
    case "$tool" in
      hyperfine) command -v hyperfine >/dev/null || missing+=(hyperfine) ;;
      time) [ -x /usr/bin/time ] || missing+=(time) ;;
      strace) command -v strace >/dev/null || missing+=(strace) ;;
      valgrind) { command -v valgrind >/dev/null && command -v callgrind_annotate >/dev/null; } || missing+=(valgrind) ;;
      *) die "unknown tool $tool" ;;
    esac
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    die "please install: ${missing[*]} (for example: sudo apt-get install ${missing[*]})"
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures the build folder when it has no cache yet (Release, and the
# CMake arguments after --, a toolchain file say) and builds the named
# targets in it: build_programs DIR TARGET... [-- CMAKE_ARG...]. With
# no_build=1 the programs are taken as they are.
build_programs() {
  local dir=$1 targets=() configure=()
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do targets+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  configure=("$@")
  if [ "${no_build:-0}" != 1 ]; then
    "$repo_dir/scripts/ensure-tools.sh"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
      cmake -S "$repo_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release "${configure[@]}" >/dev/null
    fi
    cmake --build "$dir" -j"${BENCH_BUILD_JOBS:-4}" --target "${targets[@]}" >/dev/null
  fi
  local type=""
  [ -f "$dir/CMakeCache.txt" ] && type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if [ "$type" != Release ]; then
    say "warning: $dir is not a Release build (CMAKE_BUILD_TYPE='$type'); figures will not be representative" >&2
  fi
}

# Writes what the scratch folder's file system still holds in memory to the
# disk, so that the write-back of the files a benchmark has just made does
# not run during its first timed runs.
settle() {
  say "writing the new files to disk (sync) before the timed runs"
  sync -f "$scratch"
}

# Fails unless the folder's file system has the given number of bytes free.
need_free_space() {
  local dir=$1 bytes=$2 avail
  avail=$(df -P -B1 "$dir" | awk 'NR == 2 { print $4 }')
  if [ "$avail" -lt "$bytes" ]; then
    die "$dir has $((avail / 1048576)) MiB free, the benchmark needs $((bytes / 1048576)) MiB"
  fi
}

# The load average, with a warning when other work may disturb the figures:
# more than a quarter of the cores busy over the last minute.
load_note() {
  local load
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  say "load average (1, 5, 15 min): $load on $(nproc) cores$(awk -v l="${load%% *}" -v n="$(nproc)" \
    'BEGIN { if (l > n / 4) printf " (busy: the figures may be disturbed)" }')"
}

# Median wall time in seconds of the command named NAME in a hyperfine CSV
# export. Its columns are command, mean, stddev, median, user, system, min
# and max, so the median is the fifth field from the end whatever the
# command's text holds.
csv_median() {
  local csv=$1 name=$2
  awk -F, -v name="$name" 'NR > 1 { c = $1; gsub(/"/, "", c); if (c == name) print $(NF - 4) }' "$csv"
}

# Prints "a / b" to three decimals.
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }

# Peak resident memory in KiB of one run of the given command, and its exit
# status: sets peak_kib and run_status.
measure_peak_rss() {
  local report
  report=$(mktemp)
  run_status=0
  /usr/bin/time -v -o "$report" "$@" || run_status=$?
  peak_kib=$(sed -n 's/^[[:space:]]*Maximum resident set size (kbytes): //p' "$report")
  rm -f "$report"
}

# Median of the numbers given (the lower middle one for an even count).
median_of() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# "met" when the value is at most the limit, else "MISSED".
verdict() { awk -v v="$1" -v limit="$2" 'BEGIN { print (v <= limit ? "met" : "MISSED") }'; }

# Compiles the scan-file generator and the two reference programs into the
# given folder (gcc -O2, linked statically like KESTAV1 and KESTAV0); sets
# generator, kestav1_reference and kestav0_reference.
build_bench_helpers() {
  local dir=$1
  generator="$dir/make_scan_file"
  kestav1_reference="$dir/kestav1_reference"
  kestav0_reference="$dir/kestav0_reference"
  g++ -std=c++20 -O2 -Wall -Wextra -I "$repo_dir/tests/support" -o "$generator" "$bench_dir/make_scan_file.cpp"
  gcc -std=gnu17 -O2 -static -Wall -Wextra -Werror -o "$kestav1_reference" "$bench_dir/reference/kestav1_reference.c"
  gcc -std=gnu17 -O2 -static -Wall -Wextra -Werror -o "$kestav0_reference" "$bench_dir/reference/kestav0_reference.c"
}

# Runs a command in a folder; sets run_status to its exit status.
run_in() {
  local dir=$1; shift
  run_status=0
  (cd "$dir" && "$@") || run_status=$?
}

# Stops unless a program and its reference, each run in a folder of its own
# prepared alike, ended with the same exit status (the expected one, when
# given) and left the same list file, byte for byte, or both none. The
# commands are the arrays program_cmd and reference_cmd; LIST is the list
# file's name in each folder, a pattern that matches it in any case.
check_against_reference() {
  local label=$1 program_dir=$2 reference_dir=$3 list=$4 expected=${5:-}
  local program_status reference_status program_list reference_list
  run_in "$program_dir" "${program_cmd[@]}"
  program_status=$run_status
  run_in "$reference_dir" "${reference_cmd[@]}"
  reference_status=$run_status
  [ "$program_status" = "$reference_status" ] ||
    die "$label: ${program_cmd[0]##*/} ended with $program_status, the reference ${reference_cmd[0]##*/} with $reference_status"
  [ -z "$expected" ] || [ "$program_status" = "$expected" ] ||
    die "$label: ${program_cmd[0]##*/} ended with $program_status, expected $expected"
  program_list=$(cd "$program_dir" && find . -maxdepth 1 -iname "$list" -printf '%f\n')
  reference_list=$(cd "$reference_dir" && find . -maxdepth 1 -iname "$list" -printf '%f\n')
  [ "$program_list" = "$reference_list" ] ||
    die "$label: the program left list file(s) '${program_list//$'\n'/ }', the reference '${reference_list//$'\n'/ }'"
  if [ -n "$program_list" ] && ! cmp "$program_dir/$program_list" "$reference_dir/$reference_list"; then
    die "$label: $program_list differs from the reference's (cmp above)"
  fi
  say "$label: the reference ends with $program_status like ${program_cmd[0]##*/} and leaves the same list file${program_list:+ $program_list ($(stat -c %s "$program_dir/$program_list") bytes)}"
}

# Times the named commands side by side in FOLDER: hyperfine (no shell,
# warm-up runs, $runs timed runs each) is run $rounds times, the commands in
# the given order in odd rounds and reversed in even ones, so that a machine
# that gets busier or quieter favours none of them. Each round's medians
# (and user and system means) are printed; round_medians[NAME] gets them.
# When prepare is set, hyperfine runs it (untimed) before every timed run.
#   timed_rounds FOLDER NAME COMMAND [NAME COMMAND ...]
declare -A round_medians
timed_rounds() {
  local folder=$1; shift
  local names=() commands=() order=() args=() i round csv name median
  while [ $# -gt 0 ]; do names+=("$1"); commands+=("$2"); shift 2; done
  for name in "${names[@]}"; do round_medians[$name]=""; done
  for round in $(seq 1 "$rounds"); do
    say
    say "-- round $round of $rounds --"
    load_note
    order=()
    for i in "${!names[@]}"; do
      if [ $((round % 2)) = 1 ]; then order+=("$i"); else order=("$i" "${order[@]}"); fi
    done
    args=()
    [ -z "${prepare:-}" ] || args+=(--prepare "$prepare")
    for i in "${order[@]}"; do args+=(--command-name "${names[$i]}" "${commands[$i]}"); done
    csv="$scratch/round-$round.csv"
    (cd "$folder" && hyperfine -N --ignore-failure --warmup "${warmup:-1}" --runs "$runs" \
      --export-csv "$csv" "${args[@]}")
    load_note
    for name in "${names[@]}"; do
      median=$(csv_median "$csv" "$name")
      round_medians[$name]+="$median "
      awk -F, -v name="$name" 'NR > 1 { c = $1; gsub(/"/, "", c)
        if (c == name) printf "round %d: %-18s median %.6f s (user %.6f s, system %.6f s)\n", r, name, $(NF - 4), $(NF - 3), $(NF - 2) }' \
        r="$round" "$csv"
    done
  done
}

# The median over the rounds of a command timed by timed_rounds.
rounds_median() {
  # shellcheck disable=SC2086  # the figures are words
  median_of ${round_medians[$1]}
}

# The ratio of two commands' medians in each round, as a list, and the
# median of those ratios.
round_ratios() {
  local a b i out=()
  read -r -a a <<<"${round_medians[$1]}"
  read -r -a b <<<"${round_medians[$2]}"
  for i in "${!a[@]}"; do out+=("$(ratio "${a[$i]}" "${b[$i]}")"); done
  say "${out[*]} (median $(median_of "${out[@]}"))"
}

# The number of instructions (or seconds) per record, to one decimal.
per_record() { awk -v i="$1" -v n="$2" 'BEGIN { printf "%.1f", i / n }'; }

# Seconds since START, a time of `date +%s.%N`, to one decimal.
seconds_since() { awk -v s="$1" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }'; }

# The file system of the folder, with its mount options unless the second
# argument is FSTYPE alone.
file_system_of() {
  findmnt -n -o "${2:-FSTYPE,OPTIONS}" -T "$1" 2>/dev/null || stat -f -c %T "$1"
}

# The exit status of KESTAV1 for the given number of matching records: the
# count, up to 255.
status_of_matches() { say $(($1 < 255 ? $1 : 255)); }

# Checks program_cmd against reference_cmd (check_against_reference) on a
# scan file, each run in a new folder of its own that holds a link to it as
# FLISTBEN.WRK; the folders are removed after.
#   check_scan_file LABEL SCAN_FILE MATCHES
check_scan_file() {
  local label=$1 scan_file=$2 matches=$3 side
  for side in check-program check-reference; do
    mkdir "$scratch/$side"
    ln "$scan_file" "$scratch/$side/FLISTBEN.WRK"
  done
  check_against_reference "$label" "$scratch/check-program" "$scratch/check-reference" kestavl.ben \
    "$(status_of_matches "$matches")"
  rm -rf "$scratch/check-program" "$scratch/check-reference"
}

# Seconds with the unit that reads best: ms below one second.
seconds() { awk -v s="$1" 'BEGIN { if (s < 0.001) printf "%.1f us", s * 1e6; else if (s < 1) printf "%.2f ms", s * 1e3; else printf "%.3f s", s }'; }

# Makes FLISTBEN.WRK of the given size in the given folder with the
# generator of build_bench_helpers, one matching path in every GROUP
# records (default 100; 1 makes every full record match), from the SEED of
# the generator's random numbers (default 20240229); sets matches and
# records.
#   make_scan DIR SIZE [GROUP [SEED]]
make_scan() {
  local dir=$1 size=$2 group=${3:-100} seed=${4:-20240229} summary
  mkdir -p "$dir"
  summary=$("$generator" "$dir/FLISTBEN.WRK" "$size" "$seed" "$group")
  # shellcheck disable=SC2034  # for the caller
  matches=${summary##*matches=}
  records=${summary#records=}
  records=${records%% *}
}

# One run of $kestav1 BEN in the folder, checked: the exit status is
# min(matches, 255) and kestavl.ben has 136 bytes per match. With measure=1
# it runs under GNU time and sets peak_kib.
checked_run() {
  local dir=$1 expected_matches=$2 measure=${3:-0}
  local expected_status
  expected_status=$(status_of_matches "$expected_matches")
  local expected_bytes=$((expected_matches * 136))
  (
    cd "$dir" || exit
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
