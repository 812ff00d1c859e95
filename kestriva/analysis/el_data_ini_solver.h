#pragma once
// ELDataIniSolver: solver data of the indentation run.

#include "kestriva/model/model.h"

namespace kestriva {

// Single-precision 1.0e-20: a node with x at most this lies on the axis.
inline constexpr double kAxisTol = 9.999999682655225e-21;

// Sets maxIter = 30 and the frontal-solver problem (nel = ne, nnel = 4, nnod = nn, ncel = 0,
// ncn = 8, neq = 2 nn, elnod from the element corners), creates vpValueSlv (2 nn zeros),
// yTip = Ymax, clears epsRes, epsIUnl, sigIUnl of every node, finds yAxisTop and fills
// dLoadEff by the reloading pairing rule (FillDLoadEff).
void ELDataIniSolver(Model& model);

// dLoadEff(i) = dLoad(i) for i = 1 .. nLoad, then dLoadEff(2j + 1) = dLoad(2j + 1) + dLoad(2j)
// for j = 1 .. (nLoad - 1) / 2: a reloading stage after an unloading one also makes up the
// depth given back by the unloading stage.
void FillDLoadEff(Model& model);

// Releases vpValueSlv at the end of the run.
void ReleaseSolverVector(Model& model);

}  // namespace kestriva
