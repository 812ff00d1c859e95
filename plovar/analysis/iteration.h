#pragma once
// The direct iteration of one forming step: the loop with its convergence criteria, the linear
// solution of the flow problem, and the velocities of the new iterate.

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// The iteration loop of one forming step.

// Solves the viscoplastic flow problem by direct iteration: in every iteration refreshes the
// contact sliding speeds, updates the material state, solves for velocities and mean stress
// with the frontal solver and measures the change (Krit_Gs, Krit_V, Krit_Def, Krit_t); in the
// full step also recomputes the strain and the temperatures from iteration 15 on (up to 25, and
// after it while their criteria are above their thresholds; counted in s.updates). Writes the
// iteration log chosen by islot.
void IterSolver(SolverState& s);

// ---------------------------------------------------------------------------------------------
// One linear solution of the flow problem with the frontal solver.

// Assembles ElemMatrixVP over all elements and solves, by progon or by the call's sparse back
// end (s.sparse); vpValueSlv holds the velocities and the corner mean stresses on return.
void FlowSolve(SolverState& s);

// ---------------------------------------------------------------------------------------------
// Velocities of the new iterate and their change.

// Moves vel by relax times its change to the velocities of the solution (relax = 1: takes the
// solution) and returns Krit_V, the largest RelativeChange(a, b) over the nodes of the speeds
// a before and b of the solution; a node at rest before and after (0/0) is skipped.
double VelocityUpdate(SolverState& s, double relax);

// ---------------------------------------------------------------------------------------------
// Measure of the convergence criteria Krit_V, Krit_Def and Krit_t.

// |a - b|/max(a, b): the relative change between two values; not a number when both are 0.
double RelativeChange(double a, double b);

}  // namespace plovar
