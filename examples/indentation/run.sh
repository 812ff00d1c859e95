#!/usr/bin/env bash
# Runs the indentation example: copies inp.dat into the run directory, runs kestriva there
# (Enter at the end comes from /dev/null) and prints the load-depth table of its log.txt.
# Usage: run.sh KESTRIVA_PROGRAM RUN_DIR
set -euo pipefail
if [ $# -ne 2 ]; then
  echo "usage: $0 KESTRIVA_PROGRAM RUN_DIR" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
program="$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"
run_dir="$2"
mkdir -p "$run_dir"
cp "$here/inp.dat" "$run_dir/inp.dat"
cd "$run_dir"
status=0
"$program" < /dev/null > console.txt || status=$?
if [ "$status" -ne 0 ]; then
  echo "kestriva stopped with status $status; its last console lines:" >&2
  tail -n 5 console.txt >&2
  exit "$status"
fi
echo "Load-depth table of $(pwd)/log.txt (depth dH in mm, load P in mN, negative while the"
echo "indenter presses; mean contact stress in MPa, contact area in mm2):"
# The column header is line 5; the result lines follow up to the closing asterisk line.
sed -n '5,$p' log.txt | sed '$d'
