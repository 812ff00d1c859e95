#pragma once
// Largest nodal effective strain (MaxStrain) and temperature (MaxTemp).

namespace plovar {

struct SolverState;

// Largest epi(i), i = 1..nnod, from a start of -1e10.
double MaxStrain(const SolverState& s);

// Largest temp(i), i = 1..nnod, from a start of -1e10.
double MaxTemp(const SolverState& s);

}  // namespace plovar
