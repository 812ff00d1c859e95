#!/usr/bin/env bash
# Runs the drawing example: writes the state of a round bar drawn through a conical die into
# the run directory, calls PLOVAR there through the host program and prints the forming stress
# and force with the iteration count, strain and temperatures.
# Usage: run.sh LIBPLOVAR_SO PLOVAR_HOST RUN_DIR
set -euo pipefail
if [ $# -ne 3 ]; then
  echo "usage: $0 LIBPLOVAR_SO PLOVAR_HOST RUN_DIR" >&2
  exit 2
fi
here="$(cd "$(dirname "$0")" && pwd)"
exec /usr/bin/python3 "$here/run_drawing.py" "$1" "$2" "$3"
