#pragma once
// The iteration loop of one forming step.

namespace plovar {

struct SolverState;

// Solves the viscoplastic flow problem by direct iteration: in every iteration refreshes the
// contact sliding speeds, updates the material state, solves for velocities and mean stress
// with the frontal solver and measures the change (Krit_Gs, Krit_V, Krit_Def, Krit_t); in the
// full step also recomputes the strain and the temperatures in iterations 15 to 25. Writes the
// iteration log chosen by islot.
void IterSolver(SolverState& s);

}  // namespace plovar
