/*
 * Runs the temperature update over the mesh's bounding box and logs a passage that did not finish;
 * ThermalLine writes the temperatures, and the run it returns only selects the note.
 */
#include "plovar/analysis/thermal_step.h"

#include <string>

#include "plovar/analysis/thermal_line.h"
#include "plovar/analysis/trace_note.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

ThermalBox ThermalMeshBox(const SolverState& s) {
  ThermalBox b{1.0e10, -1.0e10, 1.0e10, -1.0e10};
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double x1 = s.coord(1, i);
    const double x2 = s.coord(2, i);
    if (x1 < b.x1min) b.x1min = x1;
    if (x1 > b.x1max) b.x1max = x1;
    if (x2 < b.x2min) b.x2min = x2;
    if (x2 > b.x2max) b.x2max = x2;
  }
  return b;
}

void ThermalStep(SolverState& s) {
  const ThermalLineRun run = ThermalLine(s, ThermalMeshBox(s));
  // A line that never started also has left == false, so this case must be tested before the
  // other.
  if (run.stepLimit == 0) {
    TraceNote(s,
              "ThermalLine: no flow, mesh width or element to carry the line, temperatures kept");
  } else if (!run.left) {
    TraceNote(s, "ThermalLine: line stopped after " + std::to_string(run.steps) +
                     " steps before leaving the mesh");
  }
}

}  // namespace plovar
