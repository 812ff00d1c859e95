#pragma once
// Temperature field of the steady forming flow by a moving radial line of material points.

#include "plovar/analysis/thermal_line.h"

namespace plovar {

struct SolverState;

// Bounding box of all nodes (mm).
ThermalBox ThermalMeshBox(const SolverState& s);

// Recomputes temp of every node: takes the bounding box of the mesh and carries a radial line
// of 50 points from the entry plane through the mesh (ThermalLine), solving transient radial
// heat conduction with plastic-work heating, surface exchange and friction heat on the way;
// every node takes the temperature of the line point that came nearest to it. A line that
// cannot start or is stopped at its bound is noted in one line of the iteration log.
void ThermalStep(SolverState& s);

}  // namespace plovar
