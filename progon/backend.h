#pragma once
// The back end that solves the linear systems of a run or call: progon's frontal solver (the
// default) or the sparse direct solver of sparse_solver.h.

#include <cstdint>
#include <optional>
#include <string_view>

#include "progon/progon.h"
#include "progon/sparse_solver.h"

namespace progon {

enum class Backend : std::uint8_t { kProgon, kSparse };

// "progon" or "sparse"; nullopt for any other name.
std::optional<Backend> BackendNamed(std::string_view name);
std::string_view BackendName(Backend backend);

// One solve of the problem: by progon when sparse is null, else by the sparse solver, which
// keeps its analysis from one solve to the next.
void SolveWith(Problem& problem, const ElementRoutine& element, std::int32_t kform,
               SparseSolver* sparse);

}  // namespace progon
