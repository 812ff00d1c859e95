#pragma once
// Mesh check of the exchange file: no element repeats another one.

namespace plovar {

struct SolverState;

// Stops with "Error in solver.tmp: elements a and b have the same three corners (i, j, k)"
// when two elements of the file share their three corner nodes (in any order), naming the first
// such pair in the file's element order. A repeated element doubles the material over its area,
// and many copies of one make the element ordering work without end. One pass with a hash table
// of the sorted corners.
void CheckDuplicateElements(const SolverState& s);

}  // namespace plovar
