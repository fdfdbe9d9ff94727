#!/usr/bin/env bash
# Builds the programs and runs them on the bundled example in a fresh
# directory: KESTAV1 lists the GIF paths of examples/FLISTABC.WRK, then
# KESTAV0 writes a scrambled entry for another key, and kestavshow prints
# both list files back.
set -euo pipefail
cd "$(dirname "$0")"
scripts/ensure-tools.sh
cmake --preset default >/dev/null
cmake --build --preset default --parallel "${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}" \
  --target KESTAV1 KESTAV0 kestavshow >/dev/null

bin="$PWD/build/default"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp examples/FLISTABC.WRK "$work/"
cd "$work"

echo "\$ KESTAV1 ABC"
status=0; "$bin/listbuild/KESTAV1" ABC || status=$?
echo "exit status $status (the number of GIF paths)"
echo "kestavl.abc, $(wc -c <kestavl.abc) bytes:"
od -A x -t x1z kestavl.abc
echo
echo "\$ kestavshow ABC"
"$bin/listshow/kestavshow" ABC
echo
echo "\$ KESTAV0 XYZ hello"
status=0; "$bin/entrywrite/KESTAV0" XYZ hello || status=$?
echo "exit status $status"
echo "kestavl.xyz, $(wc -c <kestavl.xyz) bytes:"
od -A x -t x1z kestavl.xyz
echo
echo "\$ kestavshow XYZ"
"$bin/listshow/kestavshow" XYZ
