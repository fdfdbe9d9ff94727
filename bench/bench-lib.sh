# Helpers shared by the benchmark scripts; sourced, not run.
# The callers set -euo pipefail and define bench_dir (this folder).

repo_dir=$(cd "$bench_dir/.." && pwd)

say() { printf '%s\n' "$*"; }
die() { printf '%s: %s\n' "$(basename "$0")" "$*" >&2; exit 1; }

# hyperfine and GNU time (/usr/bin/time; the shell's own `time` keyword has
# no -v). As root they are installed when missing; otherwise the script says
# what to install and stops.
ensure_bench_tools() {
  local missing=()
  command -v hyperfine >/dev/null || missing+=(hyperfine)
  [ -x /usr/bin/time ] || missing+=(time)
  command -v g++ >/dev/null || missing+=(g++)
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -ne 0 ]; then
    die "please install: ${missing[*]} (for example: sudo apt-get install ${missing[*]})"
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
}

# Configures the build folder when it has no cache yet (Release) and builds
# the named targets in it. With no_build=1 the programs are taken as they are.
build_programs() {
  local dir=$1; shift
  if [ "${no_build:-0}" != 1 ]; then
    "$repo_dir/scripts/ensure-tools.sh"
    if [ ! -f "$dir/CMakeCache.txt" ]; then
      cmake -S "$repo_dir" -B "$dir" -DCMAKE_BUILD_TYPE=Release >/dev/null
    fi
    cmake --build "$dir" -j"${BENCH_BUILD_JOBS:-4}" --target "$@" >/dev/null
  fi
  local type=""
  [ -f "$dir/CMakeCache.txt" ] && type=$(sed -n 's/^CMAKE_BUILD_TYPE:[A-Z]*=//p' "$dir/CMakeCache.txt")
  if [ "$type" != Release ]; then
    say "warning: $dir is not a Release build (CMAKE_BUILD_TYPE='$type'); figures will not be representative" >&2
  fi
}

# A new scratch folder under the given parent (default TMPDIR or /tmp).
make_scratch() {
  local parent=${1:-${TMPDIR:-/tmp}}
  mkdir -p "$parent"
  mktemp -d "$parent/kestav-bench.XXXXXX"
}

# Fails unless the folder's file system has the given number of bytes free.
need_free_space() {
  local dir=$1 bytes=$2 avail
  avail=$(df -P -B1 "$dir" | awk 'NR == 2 { print $4 }')
  if [ "$avail" -lt "$bytes" ]; then
    die "$dir has $((avail / 1048576)) MiB free, the benchmark needs $((bytes / 1048576)) MiB"
  fi
}

load_note() {
  say "load average (1, 5, 15 min): $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) cores"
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
