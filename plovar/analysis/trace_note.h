#pragma once
// One-line notes of the strain and thermal updates.

#include <string_view>

namespace plovar {

struct SolverState;

// Writes the note as one line into the iteration log (s.log), or on standard output when no
// log is open.
void TraceNote(const SolverState& s, std::string_view note);

}  // namespace plovar
