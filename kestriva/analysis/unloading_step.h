#pragma once
// One unloading stage: elastic steps on the geometry at the end of the last loading stage, their
// summed increments, the release of contact nodes, and the residual strain it leaves behind.

#include <cstdint>

#include "kestriva/analysis/solver_report.h"
#include "kestriva/analysis/state_fields.h"
#include "kestriva/model/model.h"

namespace kestriva {

// Clears the sums of every node and sets its unloaded state unl to the saved state sav.
void UnloadIni(Model& model);

// Advances dH by g = dLoad(iLoad) / (kUnload nStep) and puts the apex at Ymax - dH; the contact
// nodes (code 9 or 10) get the upward increment uy = -g and ux = 0.
void GenBoundCondR(Model& model);

// One elastic solve: NodalStressR for the elastic moduli, the frontal solve, the increments into
// ux, uy, NodalStressR on the increments; reports the end of the solve.
void SolverR(Model& model, SolverReport& report);

// Moves every node to its deformed saved position (sav.x + sav.ux, sav.y + sav.uy).
void MoveToDeformed(Model& model);
// Puts every node back to its saved position (sav.x, sav.y).
void MoveToSaved(Model& model);

// Adds the step's increments ux .. sigI to the sums.
void AccumUnload(Model& model);

// unl = sav + sum (epsI and sigI: sav - sum, not below 0), copied to the current fields.
void UpdateUnloadState(Model& model);

// Releases the first contact node (code 10) with sigY >= 0 and every later contact node in node
// order to code 1; nContact counts the nodes of code 10 or 9 with sigY <= 0.
void CheckContactR(Model& model, bool& reSolve, std::int32_t& nContact);

// Residual strain epsRes = sav.epsI - sav.sigI / E (0 unless above 1e-16), epsIUnl = sav.epsI,
// sigIUnl = sav.sigI.
void ResidualStrain(Model& model);

// Copies the unloaded state unl to the current fields and to the saved state.
void EndUnload(Model& model);

}  // namespace kestriva
