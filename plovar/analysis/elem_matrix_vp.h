#pragma once
// Element routine of the flow problem handed to the frontal solver.

#include <cstdint>
#include <span>

namespace plovar {

struct SolverState;

// Element matrix and right-hand side of element e: the flow matrix (velocity-pressure
// formulation), the normal contact penalty, the contact friction and, last, the prescribed
// velocities. est (ncn x ncn) and r are cleared first.
void ElemMatrixVP(const SolverState& s, std::int32_t e, std::span<double> est, std::span<double> r,
                  std::int32_t ncn);

}  // namespace plovar
