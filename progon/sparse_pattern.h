#pragma once
// The pattern of the assembled matrix of a problem, in compressed columns, and where every
// element coefficient goes in it.
//
// The pattern holds every coupling of two unknowns that share an element, whatever values the
// element routine gives them: a coefficient that is zero in one solve (an unknown whose value is
// prescribed, a contact node that has left the indenter) keeps its place. The pattern therefore
// depends on the connectivity alone, and one ordering and symbolic factorisation serves every
// solve over the same connectivity.

#include <cstdint>
#include <span>
#include <vector>

#include "progon/progon.h"

namespace progon {

// Which entries of the matrix are kept.
enum class PatternPart : std::uint8_t {
  kAll,    // every entry (a general matrix)
  kUpper,  // the entries of row <= column (the upper triangle of a symmetric matrix)
};

// Compressed columns of order neq, 0-based: the rows of column j are rowIndex[colStart[j] ..
// colStart[j+1]-1], increasing. place[(e-1)*ncn*ncn + (k-1) + (l-1)*ncn] is the position in
// rowIndex (and the value array) of the coefficient est(k, l) of element e, or -1 where that
// coefficient is not kept (below the diagonal with kUpper).
struct SparsePattern {
  std::int32_t neq = 0;
  std::int32_t ncn = 0;
  PatternPart part = PatternPart::kAll;
  std::vector<int> colStart;
  std::vector<int> rowIndex;
  std::vector<std::int32_t> place;
  std::vector<std::int32_t> connectivity;  // |elnod| the pattern was built from
};

// Builds the pattern of the problem's connectivity (taken with absolute values). Stops with a
// message when an equation belongs to no element or the entries exceed the index range.
SparsePattern BuildPattern(const Problem& problem, std::int32_t kform, PatternPart part);

// Whether the pattern was built from this problem's connectivity and counts.
bool PatternFits(const SparsePattern& pattern, const Problem& problem);

// Unknown u (1, 2 or 3) and node of equation eq (1-based), for messages.
struct EquationOwner {
  std::int32_t unknown = 0;
  std::int32_t node = 0;
};
EquationOwner OwnerOf(const Problem& problem, std::int32_t eq);

}  // namespace progon
