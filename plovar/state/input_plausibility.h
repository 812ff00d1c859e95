#pragma once
// Physical plausibility of the forming state read from "solver.tmp": values that pass the
// reader's layout checks but describe no forming process, refused before the solution so that
// they do not come back as a zero pivot or as results of a wrong sign.

#include <string>

#include "plovar/state/solver_state.h"

namespace plovar {

// The friction factor of the saturating friction law tau = fric sigi (1 - exp(-0.722 s/sigi)):
// sigi is the shear flow stress, so tau stays below fric times what the surface layer can carry
// in shear; 0 is a frictionless tool, 1 sticking friction.
inline constexpr double kMinFriction = 0.0;
inline constexpr double kMaxFriction = 1.0;
// Effective strain of a node of the start state: the flow-stress laws hold their value from a
// strain of 20 on, and no forming history reaches 100.
inline constexpr double kMaxInitialStrain = 100.0;
// The flow stress of a record over the call's ranges of strain, rate and temperature (MPa):
// from below the softest metal near its melting point to above the strongest solid.
inline constexpr double kMinFlowStress = 1e-3;
inline constexpr double kMaxFlowStress = 1e5;

// Stops with "Error in solver.tmp: ..." naming the item and the allowed range when fric lies
// outside [kMinFriction, kMaxFriction], a node's effective strain is above kMaxInitialStrain, or
// a material record that an element uses gives a flow stress outside [kMinFlowStress,
// kMaxFlowStress] (or not a number) anywhere over the strain, rate and temperature ranges of the
// call. Needs the state as ReadSolverTmp leaves it (epi the effective strain, vmax set).
void CheckPlausibleInput(const SolverState& s);

// The values a zero pivot of the flow solution most likely comes from, for the stop context of
// the solution: fric and the flow stress range of each record in use.
std::string LikelyPivotCauses(const SolverState& s);

}  // namespace plovar
