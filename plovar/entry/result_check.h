#pragma once
// The check of the results before they are written back to the host.

namespace plovar {

struct SolverState;

// Stops the call with a message naming the node and the field (or res1, res2) when a value of
// the output layout is not a finite number, so that the host never reads a NaN or an infinity
// from "solver.tmp"; the input file is then left as it was.
void CheckResultsFinite(const SolverState& s);

}  // namespace plovar
