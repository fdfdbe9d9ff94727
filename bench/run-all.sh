#!/usr/bin/env bash
# Runs every benchmark, one after the other, on one build, and ends with the
# lines that name a target, from all of them.
#
#   kestav1-scan.sh      KESTAV1 on 1 GiB against dd and the reference; peak RSS
#   kestav1-list.sh      every record listed, against the reference in 4 KiB pieces
#   kestav1-lookup.sh    a crowded directory against one of its own
#   kestav0-replace.sh   KESTAV0 against a static C program; system calls
#   startup.sh           both programs against /bin/true
#   kestav1-callgrind.sh instructions per record
#
# Options: --build DIR, --scratch DIR and --keep are passed to each script
# (see its --help); --no-build takes the programs as they are, otherwise
# they are built once, first. Each script checks the machine's load, its free space
# and the reference's output itself, and stops the run when a check fails.
set -euo pipefail
# shellcheck source=bench-lib.sh
. "$(dirname "$0")/bench-lib.sh"

parse_options "$@"
build_programs "$build_dir" KESTAV1 KESTAV0
common=(--build "$build_dir" --no-build --scratch "$scratch_parent")
[ "$keep" = 0 ] || common+=(--keep)

log=$(mktemp)
trap 'rm -f "$log"' EXIT
for script in kestav1-scan.sh kestav1-list.sh kestav1-lookup.sh kestav0-replace.sh startup.sh kestav1-callgrind.sh; do
  say
  say "######## $script"
  "$bench_dir/$script" "${common[@]}" 2>&1 | tee -a "$log"
done
say
say "######## every target"
grep -E 'target' "$log" | grep -vE '^#|^ *-' || true
