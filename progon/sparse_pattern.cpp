/*
 * Turns connectivity into a compressed-column pattern and a map from each element coefficient to
 * its slot there. The element lists are first flattened to 0-based equations, then inverted to
 * find the elements of each equation; each column is the sorted union of its elements' rows. The
 * map is filled last, since it searches the finished columns. A copy of the connectivity stays
 * with the pattern so that a later solve can tell whether it still applies.
 */
#include "progon/sparse_pattern.h"

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <string>

#include "common/fatal.h"
#include "progon/progon_internal.h"

namespace progon {
namespace {

using Index = std::size_t;

// 0-based equations of every element's unknowns: entry (e-1)*ncn + (k-1).
std::vector<std::int32_t> ElementEquations(const Problem& problem, std::int32_t kform) {
  const auto ncn = static_cast<Index>(problem.ncn());
  std::vector<std::int32_t> equations(static_cast<Index>(problem.nel) * ncn);
  std::vector<std::int32_t> list(ncn);
  for (std::int32_t e = 1; e <= problem.nel; ++e) {
    ElemDofList(list, problem, e, kform);
    for (Index k = 0; k < ncn; ++k) {
      // Drops the last-element mark and shifts to 0-based, so marked and unmarked connectivity
      // give the same pattern.
      equations[static_cast<Index>(e - 1) * ncn + k] = std::abs(list[k]) - 1;
    }
  }
  return equations;
}

// The elements of every equation: elements[start[i] .. start[i+1]-1] (0-based element numbers).
struct Incidence {
  std::vector<std::int32_t> start;
  std::vector<std::int32_t> elements;
};

// Counting sort by equation. With ncn 2 and equations {0,1,1,2}, the counts add up to start
// {0,1,3,4} and elements becomes {0,0,1,1}: equation 1 lies in elements 0 and 1.
Incidence EquationElements(const std::vector<std::int32_t>& equations, std::int32_t neq,
                           Index ncn) {
  Incidence inc;
  inc.start.assign(static_cast<Index>(neq) + 1, 0);
  for (const std::int32_t i : equations) ++inc.start[static_cast<Index>(i) + 1];
  for (Index i = 0; i < static_cast<Index>(neq); ++i) inc.start[i + 1] += inc.start[i];
  inc.elements.resize(equations.size());
  // Write positions, advanced as the entries are placed; start itself must stay unchanged for the
  // readers.
  std::vector<std::int32_t> next(inc.start.begin(), inc.start.end() - 1);
  for (Index p = 0; p < equations.size(); ++p) {
    const auto i = static_cast<Index>(equations[p]);
    inc.elements[static_cast<Index>(next[i]++)] = static_cast<std::int32_t>(p / ncn);
  }
  return inc;
}

// Columns of the pattern: for every equation j the rows of the elements that hold it.
void FillColumns(SparsePattern& pattern, const std::vector<std::int32_t>& equations,
                 const Incidence& inc) {
  const auto ncn = static_cast<Index>(pattern.ncn);
  // Holds the last column that took each row, so duplicates are found without clearing between
  // columns; -1 matches no column.
  std::vector<std::int32_t> seenIn(static_cast<Index>(pattern.neq), -1);
  std::vector<int> rows;
  pattern.colStart.assign(1, 0);
  for (std::int32_t j = 0; j < pattern.neq; ++j) {
    const auto ju = static_cast<Index>(j);
    if (inc.start[ju] == inc.start[ju + 1]) {
      common::fatalStop("progon: equation " + std::to_string(j + 1) + " of " +
                        std::to_string(pattern.neq) + " belongs to no element");
    }
    rows.clear();
    for (std::int32_t p = inc.start[ju]; p < inc.start[ju + 1]; ++p) {
      const auto e = static_cast<Index>(inc.elements[static_cast<Index>(p)]);
      for (Index k = 0; k < ncn; ++k) {
        const std::int32_t i = equations[e * ncn + k];
        if (pattern.part == PatternPart::kUpper && i > j) continue;
        if (seenIn[static_cast<Index>(i)] == j) continue;
        seenIn[static_cast<Index>(i)] = j;
        rows.push_back(i);
      }
    }
    // FillPlaces searches these rows by bisection and needs them increasing.
    std::sort(rows.begin(), rows.end());
    // Checked before the insertion, so the narrowing of the new size to int below cannot overflow.
    if (pattern.rowIndex.size() + rows.size() >
        static_cast<Index>(std::numeric_limits<int>::max())) {
      common::fatalStop("progon: the sparse matrix of " + std::to_string(pattern.neq) +
                        " equations has more entries than a 32-bit index counts");
    }
    pattern.rowIndex.insert(pattern.rowIndex.end(), rows.begin(), rows.end());
    pattern.colStart.push_back(static_cast<int>(pattern.rowIndex.size()));
  }
}

// Position of every element coefficient in the value array.
void FillPlaces(SparsePattern& pattern, const std::vector<std::int32_t>& equations) {
  const auto ncn = static_cast<Index>(pattern.ncn);
  const Index nel = equations.size() / ncn;
  pattern.place.assign(nel * ncn * ncn, -1);
  for (Index e = 0; e < nel; ++e) {
    for (Index l = 0; l < ncn; ++l) {
      const auto j = static_cast<Index>(equations[e * ncn + l]);
      const auto first = pattern.rowIndex.begin() + pattern.colStart[j];
      const auto last = pattern.rowIndex.begin() + pattern.colStart[j + 1];
      for (Index k = 0; k < ncn; ++k) {
        const std::int32_t i = equations[e * ncn + k];
        if (pattern.part == PatternPart::kUpper && static_cast<Index>(i) > j) continue;
        // The row is certain to be found, because column j was built from every element holding j,
        // this one included. With the column starting at 5 and rows {0,2,7}, row 2 gets place 6.
        const auto at = std::lower_bound(first, last, i);
        pattern.place[(e * ncn + l) * ncn + k] =
            static_cast<std::int32_t>(at - pattern.rowIndex.begin());
      }
    }
  }
}

std::vector<std::int32_t> AbsoluteConnectivity(const Problem& problem) {
  const auto entries = static_cast<Index>(problem.nel) * static_cast<Index>(problem.nnel);
  std::vector<std::int32_t> c(entries);
  for (Index p = 0; p < entries; ++p) c[p] = std::abs(problem.elnod[p]);
  return c;
}

}  // namespace

SparsePattern BuildPattern(const Problem& problem, std::int32_t kform, PatternPart part) {
  // Comes first because the equation numbers are used as indices from here on.
  CheckConnectivity(problem);
  SparsePattern pattern;
  pattern.neq = problem.neq();
  pattern.ncn = problem.ncn();
  pattern.part = part;
  const std::vector<std::int32_t> equations = ElementEquations(problem, kform);
  FillColumns(pattern, equations,
              EquationElements(equations, pattern.neq, static_cast<Index>(pattern.ncn)));
  FillPlaces(pattern, equations);
  pattern.connectivity = AbsoluteConnectivity(problem);
  return pattern;
}

// Compares absolute node numbers, so marks do not matter, but the order of elements and slots
// does, since place follows it. Neither kform nor part is compared.
bool PatternFits(const SparsePattern& pattern, const Problem& problem) {
  if (pattern.neq != problem.neq() || pattern.ncn != problem.ncn()) return false;
  const auto entries = static_cast<Index>(problem.nel) * static_cast<Index>(problem.nnel);
  if (pattern.connectivity.size() != entries || problem.elnod.size() < entries) return false;
  for (Index p = 0; p < entries; ++p) {
    if (pattern.connectivity[p] != std::abs(problem.elnod[p])) return false;
  }
  return true;
}

EquationOwner OwnerOf(const Problem& problem, std::int32_t eq) {
  // Subtracting 1 first keeps the last node in its own block. With nnod 10, equation 10 is unknown
  // 1 of node 10 and equation 23 is unknown 3 of node 3.
  const std::int32_t unknown = (eq - 1) / problem.nnod + 1;
  return {unknown, eq - (unknown - 1) * problem.nnod};
}

}  // namespace progon
