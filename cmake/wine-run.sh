#!/bin/sh
# The emulator of the windows preset: runs one program of the Windows build
# under Wine, without a display and without questions (no window, no offer
# to install Mono or Gecko, no diagnostics on the program's output).
#
# Every test process of a run shares one Wine server. The first of them
# starts it, with Wine's own services, and it stays for a minute after the
# last program has ended, so that each test starts in a fraction of a second
# instead of bringing Wine up anew, and nothing is left running for long.
# A server that runs already (.ci/windows.sh starts one) is used as it is.
set -eu
unset DISPLAY WAYLAND_DISPLAY
export WINEDEBUG="${WINEDEBUG:--all}"
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:-mscoree,mshtml=}"
prefix="${WINEPREFIX:-$HOME/.wine}"

# The first use of a prefix creates it; tests that start together wait for
# that one creation.
if [ ! -e "$prefix/system.reg" ]; then
  mkdir -p "$prefix"
  (
    flock 9
    if [ ! -e "$prefix/system.reg" ]; then
      wineboot --init </dev/null >/dev/null 2>&1
      wineserver --wait
    fi
  ) 9>"$prefix/.kestav-create.lock"
fi

# Fails, harmlessly, when a server runs already.
if wineserver -p60 2>/dev/null; then
  wineboot </dev/null >/dev/null 2>&1 || true
fi
exec wine "$@"
