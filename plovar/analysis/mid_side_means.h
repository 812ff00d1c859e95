#pragma once
// Mid-side node values as the means of their corners.

#include "common/one_based.h"

namespace plovar {

struct SolverState;

// For each element in order: a(N4) = (a(N3) + a(N1))/2, a(N5) = (a(N1) + a(N2))/2,
// a(N6) = (a(N2) + a(N3))/2, N1..N6 its slot nodes.
void MidSideMeans(const SolverState& s, common::Array1<double>& a);

}  // namespace plovar
