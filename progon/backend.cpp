/*
 * Translates between back-end names and enum values, and runs one solve on whichever solver the
 * sparse pointer selects; no Backend value is consulted there.
 */
#include "progon/backend.h"

namespace progon {

std::optional<Backend> BackendNamed(std::string_view name) {
  // The match is exact and case-sensitive, so "Sparse" gives nullopt.
  if (name == "progon") return Backend::kProgon;
  if (name == "sparse") return Backend::kSparse;
  return std::nullopt;
}

std::string_view BackendName(Backend backend) {
  return backend == Backend::kSparse ? "sparse" : "progon";
}

void SolveWith(Problem& problem, const ElementRoutine& element, std::int32_t kform,
               SparseSolver* sparse) {
  if (sparse == nullptr) {
    progon(problem, element, kform);
  } else {
    sparse->Solve(problem, element, kform);
  }
}

}  // namespace progon
