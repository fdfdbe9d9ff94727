#!/usr/bin/env bash
# Continuous integration for the 64-bit Windows build: cross-compiles the
# programs and the tests with Debian's mingw-w64 and runs the tests under
# Wine. Installs what a fresh Debian 12 machine lacks when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

# The cross compilers, Wine, and GoogleTest's sources, which the Windows
# build compiles with the tests; groff renders the manual pages as text
# for the zip.
scripts/ensure-tools.sh g++-mingw-w64-x86-64-posix wine wine64 googletest groff-base

# One job per core unless set; a count on the command line beats the preset's.
jobs="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
tests="${CTEST_PARALLEL_LEVEL:-$jobs}"
cmake --preset windows
cmake --build --preset windows --parallel "$jobs"

# The programs must run on a bare Windows: no DLL beyond the system's.
for program in build/windows/listbuild/KESTAV1.exe build/windows/entrywrite/KESTAV0.exe \
               build/windows/listshow/kestavshow.exe; do
  unexpected=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' |
               grep -viE '^(kernel32|msvcrt|ucrtbase|api-ms-win-.*|advapi32|user32|ntdll)\.dll$' || true)
  if [ -n "$unexpected" ]; then
    echo "$program imports non-system DLLs: $unexpected" >&2
    exit 1
  fi
done

# Wine without a display and without questions: no window, no offer to
# install Mono or Gecko, no diagnostics on the tests' output.
export CI=true
export HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
if [ ! -e "${WINEPREFIX:-$HOME/.wine}/system.reg" ]; then
  echo "Creating the Wine prefix ${WINEPREFIX:-$HOME/.wine}"
  wineboot --init </dev/null >/dev/null 2>&1
  wineserver --wait
fi
# One server and one set of Wine's own services for all test processes, so
# that each test starts in a fraction of a second and the test listing
# never waits for Wine to come up. A server that runs already is used as it
# is and left running.
server_ours=false
if wineserver --persistent 2>/dev/null; then
  server_ours=true
  trap 'wineserver --kill' EXIT
fi
wineboot </dev/null >/dev/null 2>&1

ctest --preset windows --parallel "$tests"

# The batch example under cmd, with the programs beside it, in each case
# that its IF ERRORLEVEL tests tell apart: paths listed, none, exactly 99
# paths (status 99 without a report) and a fatal error (status 99 with the
# report). Its exit status and its output are compared, CR LF taken as LF
# and the report's offset, which differs from build to build, as hhhh.
echo "== examples/LISTJOB.BAT under Wine"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"; if $server_ours; then wineserver --kill; fi' EXIT
batch_status=0
run_batch() {  # case name, expected exit status, expected output; runs in $scratch/<name>
  local folder="$scratch/$1" status=0 output
  cp build/windows/listbuild/KESTAV1.exe build/windows/entrywrite/KESTAV0.exe \
     build/windows/listshow/kestavshow.exe examples/LISTJOB.BAT "$folder/"
  (cd "$folder" && wine cmd /c LISTJOB.BAT </dev/null >output.txt 2>/dev/null) || status=$?
  output=$(tr -d '\r' <"$folder/output.txt" | sed 's/ offset [0-9A-F]\{4\} / offset hhhh /')
  if [ "$status" != "$2" ] || [ "$output" != "$3" ]; then
    printf 'LISTJOB.BAT, %s: exit status %s, output:\n%s\nexpected %s and:\n%s\n' \
      "$1" "$status" "$output" "$2" "$3" >&2
    batch_status=1
  else
    echo "LISTJOB.BAT, $1: exit status $status, output as expected"
  fi
}
entry_written="KESTAV0 wrote its entry in KESTAVL.XYZ."
listed="KESTAV1 listed these GIF paths in KESTAVL.ABC:"

mkdir "$scratch/example"
cp examples/FLISTABC.WRK "$scratch/example/"
run_batch example 0 "$listed
C:\\PICS\\CAT.GIF	CAT.GIF
C:\\PICS\\HOLIDAY\\BEACH.GIF	BEACH.GIF
C:\\DOCS\\LOGO.GIF	LOGO.GIF
C:LOGO.GIF	C:LOGO.GIF
$entry_written"
[ "$(wc -c <"$scratch/example/kestavl.abc")" -eq 544 ] ||
  { echo "LISTJOB.BAT, example: kestavl.abc is not the list of its 4 paths" >&2; batch_status=1; }

mkdir "$scratch/none"
run_batch none 0 "No GIF paths: the list file is as it was.
$entry_written"

# 99 records of 129 bytes, each a path C:\Pnn.GIF, its NUL and filler.
mkdir "$scratch/ninety-nine"
filler=$(printf 'x%.0s' $(seq 118))
expected="$listed"
for n in $(seq -w 0 98); do
  printf 'C:\\P%s.GIF\0%s' "$n" "$filler"
  expected+=$'\n'"C:\\P$n.GIF"$'\t'"P$n.GIF"
done >"$scratch/ninety-nine/FLISTABC.WRK"
run_batch ninety-nine 0 "$expected
$entry_written"

mkdir "$scratch/fatal"
cp examples/FLISTABC.WRK "$scratch/fatal/"
printf 'old' >"$scratch/fatal/kestavl.abc"
chmod 444 "$scratch/fatal/kestavl.abc"
run_batch fatal 1 "JOV0012: File status 37 on file kestavl.abc
         Error detected at offset hhhh in segment 00 of program KESTAV1 
KESTAV1 failed: do not use KESTAVL.ABC."
[ "$(cat "$scratch/fatal/kestavl.abc")" = old ] ||
  { echo "LISTJOB.BAT, fatal: the read-only list file was changed" >&2; batch_status=1; }
exit "$batch_status"
