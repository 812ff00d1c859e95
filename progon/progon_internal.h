#pragma once
// Internal steps of the frontal solver, shared by its source files and its tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/fatal.h"
#include "common/one_based.h"
#include "progon/progon.h"
#include "progon/uninitialized_allocator.h"

namespace progon {

class ScratchFile;

// Smallest pivot magnitude accepted: the single precision 1.0e-25, widened.
inline constexpr double kPivotMin = 1.0000000195414814e-25;

// Connectivity as a table of nnel slots by nel elements: elnod(s, e), both 1-based.
inline common::MatrixView<std::int32_t> ElnodView(const Problem& problem) {
  return common::MatrixView<std::int32_t>(problem.elnod, problem.nnel);
}

// A vector of n entries; when the storage cannot be obtained the solve stops with message.
template <typename T, typename Allocator = std::allocator<T>>
std::vector<T, Allocator> AllocateOrStop(std::size_t n, std::string_view message) {
  try {
    return std::vector<T, Allocator>(n);
  } catch (const std::bad_alloc&) {
    common::fatalStop(message);
  } catch (const std::length_error&) {
    common::fatalStop(message);
  }
}

// Stops with a message of its own unless every connectivity entry (taken with its absolute
// value) is a node 1..nnod, no element holds a node twice, and every node in the leading ncel
// slots carries a third unknown (1..ncorn).
void CheckConnectivity(const Problem& problem);

// Stops with a message of its own unless vpValueSlv holds at least neq entries.
void CheckSolutionVector(const Problem& problem);

// "HHMMSS.tmp" for the given time of day; blanks of the two-digit fields become zeros.
std::string ScratchNameAt(int hours, int minutes, int seconds);

// Element unknown list of element e (1-based): first components of its nodes, then second
// components, then third unknowns of the ncel leading nodes, each signed as elnod is (negative
// where e is the last element of the node). list holds ncn entries.
void ElemDofList(std::span<std::int32_t> list, const Problem& problem, std::int32_t e,
                 std::int32_t kform);

// Clears est and r, builds the element unknown list and lets the element routine fill est, r.
void ElemContrib(const Problem& problem, const ElementRoutine& element, std::int32_t e,
                 std::span<std::int32_t> list, std::int32_t kform, std::span<double> est,
                 std::span<double> r);

// A pivot of the front: row pr and column pc (0-based front positions) and its value.
struct Pivot {
  std::int32_t pr = 0;
  std::int32_t pc = 0;
  float piv = 0.0f;
};

// Entry of largest magnitude among the fully summed columns fcol and rows frow (increasing front
// positions) of a front stored column by column, eq(i, j) at i + j*nfront. Ties go to the later
// column of fcol, within a column to the later row of frow; when all candidates are zero the
// last one is taken with piv = 0.
Pivot ChoosePivot(std::span<const float> eq, std::int32_t nfront,
                  std::span<const std::int32_t> fcol, std::span<const std::int32_t> frow);

// Assembly, elimination and back-substitution; scratch is null when nspill = 0.
void FrontSolve(Problem& problem, const ElementRoutine& element, const Sizes& sizes,
                std::int32_t kform, ScratchFile* scratch);

}  // namespace progon
