/*
 * Validates the mesh before the flow solution and stops at the first violation. Each element
 * passes the number check, then the geometry check, and then marks its nodes in two flag arrays.
 * Once all elements are through, a pass over the nodes uses those flags to find unused nodes and
 * corner numbers without a corner.
 */
#include "plovar/analysis/flow_mesh_check.h"

#include <string>
#include <vector>

#include "common/fatal.h"
#include "plovar/analysis/elem_gather.h"
#include "plovar/frame/elem_tables.h"
#include "plovar/frame/solver_state.h"
#include "progon/element_geometry.h"

namespace plovar {

namespace {

// The element by its corner nodes: the element numbers of a call follow the frontal order,
// not the order of the file.
std::string ElementName(const SolverState& s, std::int32_t e) {
  const SlotNodes n = ElemNodes(s, e);
  return "solver.tmp: element with corner nodes " + std::to_string(n[0]) + " " +
         std::to_string(n[1]) + " " + std::to_string(n[2]);
}

void CheckNodeNumbers(const SolverState& s, std::int32_t e) {
  const SlotNodes nodes = ElemNodes(s, e);
  for (std::int32_t i = 1; i <= kSlots; ++i) {
    const std::int32_t n = nodes[i - 1];
    if (n < 1 || n > s.nnod) {
      common::fatalStop("solver.tmp: an element has node number " + std::to_string(n) +
                        " outside 1.." + std::to_string(s.nnod));
    }
    // Slots 4 to 6 are exempt, since only corners carry a mean stress.
    if (i <= kCornerSlots && n > s.ncorn) {
      common::fatalStop(ElementName(s, e) + ": corner node " + std::to_string(n) +
                        " is numbered above ncorn = " + std::to_string(s.ncorn));
    }
  }
}

// Collects both conditions over all integration points before reporting, and orientation is
// reported ahead of the radius. Node numbers must be valid on entry.
void CheckOrientation(const SolverState& s, std::int32_t e) {
  const SlotNodes nodes = ElemNodes(s, e);
  const SlotValues x = Gather(s.coord, 1, nodes);
  const SlotValues y = Gather(s.coord, 2, nodes);
  // The strain rates use the corner triangle, the flow matrix the six-node map: both must keep
  // the counter-clockwise orientation.
  bool positive = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]) > 0.0;
  bool offAxis = true;
  const progon::RuleTables rule = TriRule(s.tri);
  for (std::int32_t q = 1; q <= s.tri.nq; ++q) {
    positive = positive && progon::EvaluatePoint<kSlots>(rule, q, x, y).detJ > 0.0;
    double R = 0.0;
    // Radius at the point from all six nodes; the flow integration divides by it, so zero is
    // rejected too.
    for (std::int32_t i = 1; i <= kSlots; ++i) R += s.tri.shp(i, q) * x[i - 1];
    offAxis = offAxis && R > 0.0;
  }
  if (!positive) {
    common::fatalStop(ElementName(s, e) +
                      " is clockwise or degenerate (det J <= 0): number its corners "
                      "counter-clockwise in the (r, z) plane");
  }
  if (!offAxis) {
    common::fatalStop(ElementName(s, e) +
                      " reaches the axis or negative radii inside (radius <= 0 at an "
                      "integration point)");
  }
}

}  // namespace

void CheckFlowMesh(const SolverState& s) {
  // Sized by nnod and indexed by node number minus 1; clamped to empty when nnod is not positive.
  std::vector<char> used(s.nnod > 0 ? std::size_t(s.nnod) : 0, 0);
  std::vector<char> corner(used.size(), 0);
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    // Keeps the later gathers and flag writes within bounds, so it has to precede them.
    CheckNodeNumbers(s, e);
    CheckOrientation(s, e);
    const SlotNodes nodes = ElemNodes(s, e);
    for (std::int32_t i = 1; i <= kSlots; ++i) {
      used[std::size_t(nodes[i - 1] - 1)] = 1;
      if (i <= kCornerSlots) corner[std::size_t(nodes[i - 1] - 1)] = 1;
    }
  }
  for (std::int32_t n = 1; n <= s.nnod; ++n) {
    if (!used[std::size_t(n - 1)]) {
      common::fatalStop("solver.tmp: node " + std::to_string(n) + " belongs to no element");
    }
    // With ncorn = 5, a node 4 that appears only in slots 4 to 6 is used but still stops the run
    // here.
    if (n <= s.ncorn && !corner[std::size_t(n - 1)]) {
      common::fatalStop("solver.tmp: node " + std::to_string(n) +
                        " is numbered as a corner node but is a corner of no element");
    }
  }
}

}  // namespace plovar
