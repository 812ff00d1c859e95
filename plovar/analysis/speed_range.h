#pragma once
// Smallest and largest node speed of the current velocities.

namespace plovar {

struct SolverState;

// vmin starts at 1e10 and takes every speed <= it; vmax starts at -1e10 and takes every
// speed >= it (nodes 1..nnod).
void SpeedRange(const SolverState& s, double& vmin, double& vmax);

}  // namespace plovar
