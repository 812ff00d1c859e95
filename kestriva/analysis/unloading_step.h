#pragma once
// One unloading stage: elastic steps on the geometry at the end of the last loading stage, their
// summed increments, and the residual strain it leaves behind. The release of contact nodes is
// in contact_check.h, the move to and from the deformed geometry in model/grid_position.h.

#include <cstdint>

#include "kestriva/analysis/solver_report.h"
#include "kestriva/model/model.h"

namespace kestriva {

// Clears the sums of every node and sets its unloaded state unl to the saved state sav.
void UnloadIni(Model& model);

// Advances dH by g = dLoad(iLoad) / (kUnload nStep) and puts the apex at Ymax - dH; the contact
// nodes (code 9 or 10) get the upward increment uy = -g and ux = 0 (an unloading step holds
// them in stick, without the sliding hold of a loading step).
void GenBoundCondR(Model& model);

// GenBoundCondR for the depth change g (mm, negative: the indenter rises) given directly.
void UnloadBy(Model& model, double g);

// One elastic solve: NodalStressR for the elastic moduli, the frontal solve, the increments into
// ux, uy, NodalStressR on the increments; reports the end of the solve.
void SolverR(Model& model, SolverReport& report);

// Adds the step's increments ux .. sigI to the sums.
void AccumUnload(Model& model);

// unl = sav + sum (epsI and sigI: sav - sum, not below 0), copied to the current fields.
void UpdateUnloadState(Model& model);

// Residual strain epsRes = sav.epsI - sav.sigI / E (0 unless above 1e-16), epsIUnl = sav.epsI,
// sigIUnl = sav.sigI.
void ResidualStrain(Model& model);

// Copies the unloaded state unl to the current fields and to the saved state.
void EndUnload(Model& model);

}  // namespace kestriva
