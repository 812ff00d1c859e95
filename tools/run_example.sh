#!/usr/bin/env bash
# From a fresh clone: installs what is missing, builds, and runs the shipped examples in a fresh
# run directory under run/ (never in the caller's own directory: kestriva deletes "*.tmp" files
# of its working directory at start-up).
#   1. the indentation example: the load-depth table of log.txt, then the load-depth curve,
#      hardness and reduced modulus with the plot and the ParaView files;
#   2. the drawing example: one PLOVAR forming step, its forming stress, force and status, the
#      picture of its fields and a ParaView file of the step.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
bash "$top/tools/setup.sh"
bash "$top/tools/build.sh" "$top/build"

run="$top/run/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$run"

echo "=== Indentation example (examples/indentation/inp.dat) in $run/indentation"
bash "$top/examples/indentation/run.sh" "$top/build/kestriva/kestriva" "$run/indentation"
echo
cd "$top"
/usr/bin/python3 -m post indentation "$run/indentation"

echo
echo "=== Drawing example (examples/drawing) in $run/drawing"
bash "$top/examples/drawing/run.sh" "$top/build/plovar/libplovar.so" \
  "$top/build/tools/plovar_host" "$run/drawing"
if [ -f "$run/drawing/solver_in.tmp" ]; then
  # The example drew its picture (fields.png) with the process values in the title.
  /usr/bin/python3 -m post plovar "$run/drawing/solver_in.tmp" "$run/drawing/solver.tmp" \
    --no-png
fi
echo
echo "Plots: $run/indentation/curve.png and $run/drawing/fields.png"
echo "ParaView: $run/indentation/paraview/stages.pvd and $run/drawing/solver.vtu"
