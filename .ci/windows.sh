#!/usr/bin/env bash
# Continuous integration for the 64-bit Windows build: cross-compiles the
# programs and the tests with Debian's mingw-w64 and runs the tests under
# Wine. Installs what a fresh Debian 12 machine lacks when run as root.
set -euo pipefail
cd "$(dirname "$0")/.."

# The cross compilers, Wine, and GoogleTest's sources, which the Windows
# build compiles with the tests.
scripts/ensure-tools.sh g++-mingw-w64-x86-64-posix wine wine64 googletest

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
if wineserver --persistent 2>/dev/null; then
  trap 'wineserver --kill' EXIT
fi
wineboot </dev/null >/dev/null 2>&1

ctest --preset windows --parallel "$tests"
