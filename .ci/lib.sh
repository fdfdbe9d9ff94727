# shellcheck shell=bash
# What the CI scripts share; sourced, not run.

# Stops the script: its name and the message on standard error.
fail() {
  echo "$(basename "$0"): $*" >&2
  exit 1
}

# Has lintian check a Debian package: errors and warnings fail;
# informational and pedantic tags are shown too. Then lists the tags the
# package overrides, with the reason it gives. lintian's warning that it
# runs as root (CI does) is left out.
check_with_lintian() {
  local deb=$1 not_root_warning='^running with root privileges is not recommended!$' status=0 report
  report=$(lintian --fail-on error,warning --display-info --pedantic "$deb" 2>&1) || status=$?
  grep -v "$not_root_warning" <<<"$report" || true
  [ "$status" -eq 0 ] || fail "lintian reports errors or warnings (exit status $status)"
  echo "lintian: no error, no warning; overridden:"
  { lintian --show-overrides "$deb" 2>&1 || true; } | grep -v "$not_root_warning" | grep -v '^N:' || true
}

# Runs a command in the current directory with no input and keeps what it
# did in files named for the step: NAME.out, NAME.err and its exit status
# in NAME.status. The command may begin with an emulator that starts the
# program.
#   record_step NAME COMMAND...
record_step() {
  local name=$1 status=0
  shift
  "$@" >"$name.out" 2>"$name.err" </dev/null || status=$?
  echo "$status" >"$name.status"
}
