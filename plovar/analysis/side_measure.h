#pragma once
// Side measure of an element: the edge Jacobians of its contact sides summed with the weights
// of the three-point side rule.

#include <cstdint>

namespace plovar {

struct SolverState;

// L = sum over the contact sides of e of sum_k detj(k) * g(k); 0 without contact sides.
double SideMeasure(const SolverState& s, std::int32_t e);

}  // namespace plovar
