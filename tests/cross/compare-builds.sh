#!/usr/bin/env bash
# Holds the programs of a build for another machine, run under its
# emulator, to those of this machine's build: on the bundled example and on
# random scan files (random_scan_file.cpp), KESTAV1 lists the GIF paths,
# kestavshow shows the list, KESTAV0 writes an entry to another list and
# kestavshow shows that one. Each run's exit status, standard output and
# standard error, and every file left in its directory, must be the same
# bytes in both. A case that differs is kept, with both results, and named.
#
# Usage: tests/cross/compare-builds.sh NATIVE_BUILD CROSS_BUILD EMULATOR [CASES]
#   NATIVE_BUILD, CROSS_BUILD  build directories holding the three programs
#   EMULATOR                   runs CROSS_BUILD's programs (qemu-aarch64, say);
#                              "-" for a second build for this machine
#   CASES                      random scan files, default 300
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
# shellcheck source=../../.ci/lib.sh
. "$repo/.ci/lib.sh"

[ $# -ge 3 ] || { echo "usage: $0 NATIVE_BUILD CROSS_BUILD EMULATOR [CASES]" >&2; exit 2; }
native=$(cd "$1" && pwd)
cross=$(cd "$2" && pwd)
emulator=()
if [ "$3" != - ]; then
  emulator=("$(command -v "$3")") || { echo "$0: no emulator $3" >&2; exit 2; }
fi
cases=${4:-300}
for build in "$native" "$cross"; do
  for program in listbuild/KESTAV1 entrywrite/KESTAV0 listshow/kestavshow; do
    [ -f "$build/$program" ] || { echo "$0: no $program in $build" >&2; exit 2; }
  done
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kestav-compare.XXXXXX")
kept=0
# shellcheck disable=SC2317  # run by the trap below
cleanup() { [ "$kept" = 1 ] || rm -rf "$work"; }
trap cleanup EXIT
g++ -std=c++20 -O2 -I "$repo/tests/support" -o "$work/random_scan_file" "$here/random_scan_file.cpp"

# Runs the four steps of case NAME in DIR with the programs of BUILD, started by the
# words before BUILD (none, or the emulator); each step's status and
# outputs go to files beside the lists.
run_steps() {
  local dir=$1 name=$2 build=$3; shift 3
  local launch=("$@")
  (
    cd "$dir"
    step() { record_step "$1" "${launch[@]}" "${@:2}"; }
    step 1-list "$build/listbuild/KESTAV1" ABC
    step 2-show "$build/listshow/kestavshow" ABC
    step 3-entry "$build/entrywrite/KESTAV0" XYZ "entry for $name"
    step 4-show "$build/listshow/kestavshow" XYZ
  )
}

# One case: the scan file in $work/NAME/scan, run by both builds.
compare_case() {
  local name=$1 case_dir="$work/$1"
  mkdir "$case_dir/native" "$case_dir/cross"
  cp "$case_dir/scan" "$case_dir/native/FLISTABC.WRK"
  cp "$case_dir/scan" "$case_dir/cross/FLISTABC.WRK"
  run_steps "$case_dir/native" "$name" "$native"
  run_steps "$case_dir/cross" "$name" "$cross" "${emulator[@]}"
  if ! diff -r "$case_dir/native" "$case_dir/cross" >"$case_dir/differences" 2>&1; then
    echo "$name" >>"$work/failed"
  elif [ "$name" != example ]; then
    rm -rf "$case_dir"
  fi
}

mkdir "$work/example"
cp "$repo/examples/FLISTABC.WRK" "$work/example/scan"
compare_case example
# Cases at once: as many as tests run at once (CTEST_PARALLEL_LEVEL), else
# one for each core.
jobs=${CTEST_PARALLEL_LEVEL:-$(nproc)}
for ((seed = 1; seed <= cases; seed++)); do
  mkdir "$work/random-$seed"
  "$work/random_scan_file" "$work/random-$seed/scan" "$seed"
  compare_case "random-$seed" &
  if ((seed % jobs == 0)); then wait; fi
done
wait

# The example lists its GIF paths (the exit status counts them) and shows
# them back: runs that failed alike (a program that could not be started,
# say) would prove nothing.
example="$work/example/native"
if [ ! -s "$work/failed" ] && { [ "$(cat "$example/1-list.status")" = 0 ] ||
                                [ ! -s "$example/kestavl.abc" ] ||
                                [ "$(cat "$example/4-show.status")" != 0 ]; }; then
  echo "the example gave no list: $(cat "$example"/*.err)" >&2
  echo example >>"$work/failed"
fi
if [ ! -s "$work/failed" ]; then
  echo "the same bytes and exit statuses on the example and on $cases random scan files"
  exit 0
fi
kept=1
echo "$(wc -l <"$work/failed") case(s) differ; kept in $work:" >&2
head -n 5 "$work/failed" | while read -r name; do
  echo "== $name" >&2
  head -n 20 "$work/$name/differences" >&2
done
exit 1
