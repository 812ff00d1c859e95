/*
 * Sends one-line notes to the open log or standard output, without forcing a flush.
 */
#include "plovar/analysis/trace_note.h"

#include <iostream>

#include "plovar/frame/solver_state.h"

namespace plovar {

void TraceNote(const SolverState& s, std::string_view note) {
  std::ostream& out = s.log != nullptr ? *s.log : std::cout;
  out << note << '\n';
}

}  // namespace plovar
