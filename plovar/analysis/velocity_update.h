#pragma once
// Velocities of the new iterate and their change.

namespace plovar {

struct SolverState;

// Copies the velocities of the solution into vel and returns Krit_V, the largest
// |a - b|/max(a, b) over the nodes of the speeds a before and b after; a node at rest before
// and after (0/0) is skipped.
double VelocityUpdate(SolverState& s);

// |a - b|/max(a, b): the relative change between two values; not a number when both are 0.
double RelativeChange(double a, double b);

}  // namespace plovar
