#pragma once
// Whole-field operations on nodal values: mid-side means, largest strain and temperature, and the
// range of the node speeds.

#include "common/one_based.h"

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// Mid-side node values as the means of their corners.

// For each element in order: a(N4) = (a(N3) + a(N1))/2, a(N5) = (a(N1) + a(N2))/2,
// a(N6) = (a(N2) + a(N3))/2, N1..N6 its slot nodes.
void MidSideMeans(const SolverState& s, common::Array1<double>& a);

// ---------------------------------------------------------------------------------------------
// Largest nodal effective strain (MaxStrain) and temperature (MaxTemp).

// Largest epi(i), i = 1..nnod, from a start of -1e10.
double MaxStrain(const SolverState& s);

// Largest temp(i), i = 1..nnod, from a start of -1e10.
double MaxTemp(const SolverState& s);

// ---------------------------------------------------------------------------------------------
// Smallest and largest node speed of the current velocities.

// Smallest and largest speed over the nodes 1..nnod.
struct SpeedBounds {
  double vmin = 0.0;
  double vmax = 0.0;
};

// vmin starts at 1e10 and takes every speed <= it; vmax starts at -1e10 and takes every
// speed >= it.
SpeedBounds SpeedRange(const SolverState& s);

}  // namespace plovar
