#pragma once
// One loading step: indenter placement and contact, the secant-modulus iteration and the saved
// state of the step. The release of contact nodes under tension is in contact_check.h.

#include <cstdint>

#include "kestriva/analysis/solver_report.h"
#include "kestriva/model/model.h"

namespace kestriva {

// Stop thresholds of Solver, in single precision (5.0e-4 and 1.0e-4).
inline constexpr double kKritGsStop = 0.0005000000237487257;
inline constexpr double kKritUStop = 9.999999747378752e-05;

// Advances dH by dLoadEff(iLoad) / nStep: PlaceIndenter at that depth.
void GenBoundCondN(Model& model);

// Puts the apex (the lowest point of the indenter) at yAxisTop - depth (dH = depth) and sets
// the contact nodes by the contact rule of the run's formulation (contact_rule.h).
void PlaceIndenter(Model& model, double depth);

// Secant-modulus iteration: a frontal solve per iteration (NodalStressN and the contact rule's
// Refresh before each solve from the second on), until Krit_Gs < 5e-4 and Krit_U < 1e-4 or
// after maxIter + 1 solves. Reports every solve with its criteria. Returns whether both thresholds were met (false: the iteration
// stopped at its limit, Krit_Gs and Krit_U tell by how much the last solve missed).
bool Solver(Model& model, SolverReport& report);

// Copies x, y, ux, uy and the strains and stresses of every node to its saved state.
void SaveStepState(Model& model);

}  // namespace kestriva
