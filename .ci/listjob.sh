#!/usr/bin/env bash
# The shell job example, examples/listjob.sh, with the programs of the
# default build on PATH, in each case that it tells apart: paths listed,
# none, exactly 99 paths (status 99 without a report) and a fatal error
# (status 99 with the report). Its exit status, standard output and
# standard error are compared; the report's offset, which differs from
# build to build, is taken as hhhh. .ci/windows.sh does the same for
# examples/LISTJOB.BAT under Wine.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
cmake --preset default >/dev/null
cmake --build --preset default --target KESTAV1 KESTAV0 kestavshow >/dev/null
bin="$root/build/default"
PATH="$bin/listbuild:$bin/entrywrite:$bin/listshow:$PATH"
export PATH

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
status=0
# case name, expected exit status, expected output, expected standard
# error; runs in $scratch/<name>
run_job() {
  local folder="$scratch/$1" exit_status=0 output errors
  (cd "$folder" && sh "$root/examples/listjob.sh" </dev/null >output.txt 2>errors.txt) || exit_status=$?
  output=$(cat "$folder/output.txt")
  errors=$(tr -d '\r' <"$folder/errors.txt" | sed 's/ offset [0-9A-F]\{4\} / offset hhhh /')
  if [ "$exit_status" != "$2" ] || [ "$output" != "$3" ] || [ "$errors" != "$4" ]; then
    printf 'listjob.sh, %s: exit status %s, output:\n%s\nstandard error:\n%s\nexpected %s and:\n%s\nand:\n%s\n' \
      "$1" "$exit_status" "$output" "$errors" "$2" "$3" "$4" >&2
    status=1
  else
    echo "listjob.sh, $1: exit status $exit_status, output as expected"
  fi
}
entry_written="KESTAV0 wrote its entry in kestavl.xyz."
listed="KESTAV1 listed these GIF paths in kestavl.abc:"

mkdir "$scratch/example"
cp examples/FLISTABC.WRK "$scratch/example/"
run_job example 0 "$listed
C:\\PICS\\CAT.GIF	CAT.GIF
C:\\PICS\\HOLIDAY\\BEACH.GIF	BEACH.GIF
C:\\DOCS\\LOGO.GIF	LOGO.GIF
C:LOGO.GIF	C:LOGO.GIF
$entry_written" ""
[ "$(wc -c <"$scratch/example/kestavl.abc")" -eq 544 ] ||
  { echo "listjob.sh, example: kestavl.abc is not the list of its 4 paths" >&2; status=1; }
[ "$(cd "$scratch/example" && kestavshow XYZ)" = " done" ] ||
  { echo "listjob.sh, example: kestavl.xyz does not hold the entry \" done\"" >&2; status=1; }

mkdir "$scratch/none"
run_job none 0 "No GIF paths: the list file is as it was.
$entry_written" ""

# 99 records of 129 bytes, each a path C:\Pnn.GIF, its NUL and filler.
mkdir "$scratch/ninety-nine"
filler=$(printf 'x%.0s' $(seq 118))
expected="$listed"
for n in $(seq -w 0 98); do
  printf 'C:\\P%s.GIF\0%s' "$n" "$filler"
  expected+=$'\n'"C:\\P$n.GIF"$'\t'"P$n.GIF"
done >"$scratch/ninety-nine/FLISTABC.WRK"
run_job ninety-nine 0 "$expected
$entry_written" ""

mkdir "$scratch/fatal"
cp examples/FLISTABC.WRK "$scratch/fatal/"
printf 'old' >"$scratch/fatal/kestavl.abc"
chmod 444 "$scratch/fatal/kestavl.abc"
run_job fatal 1 "" "JOV0012: File status 37 on file kestavl.abc
         Error detected at offset hhhh in segment 00 of program KESTAV1 
KESTAV1 failed: do not use kestavl.abc."
[ "$(cat "$scratch/fatal/kestavl.abc")" = old ] ||
  { echo "listjob.sh, fatal: the read-only list file was changed" >&2; status=1; }
exit "$status"
