#!/bin/sh
# A job around KESTAV1 and KESTAV0, for a POSIX shell: the same job as
# LISTJOB.BAT is for cmd on Windows. Run it with `sh listjob.sh` in the
# directory that holds the scan file FLISTABC.WRK, with KESTAV1, KESTAV0
# and kestavshow on PATH. It ends with 0 when the list and the entry are
# written, 1 otherwise.
#
# KESTAV1 ends with the count of GIF paths it listed (0 for none, 255 for
# 255 or more) or with 99 after a fatal error. A count of exactly 99 ends
# with 99 too; only the fatal report, which a fatal error always writes on
# standard error, tells the two apart.

KESTAV1 ABC 2>kestav1.err
status=$?
if [ "$status" -eq 99 ] && [ -s kestav1.err ]; then
  cat kestav1.err >&2
  echo "KESTAV1 failed: do not use kestavl.abc." >&2
  exit 1
fi
if [ "$status" -eq 0 ]; then
  echo "No GIF paths: the list file is as it was."
else
  echo "KESTAV1 listed these GIF paths in kestavl.abc:"
  if ! kestavshow ABC; then
    echo "kestavshow could not show kestavl.abc." >&2
    exit 1
  fi
fi

if ! KESTAV0 XYZ "done" 2>kestav0.err; then
  cat kestav0.err >&2
  echo "KESTAV0 failed." >&2
  exit 1
fi
echo "KESTAV0 wrote its entry in kestavl.xyz."
rm -f kestav1.err kestav0.err
exit 0
