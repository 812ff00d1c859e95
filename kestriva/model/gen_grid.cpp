/*
 * Builds a structured grid from identical node columns and gives it materials, boundary codes and
 * start values. GenGrid sizes the arrays, places the nodes and connects the elements before the
 * remaining passes run over them. Extents must precede the boundary codes, and the codes must
 * precede SetLayers, because that pass also resets every layer to 1. ColumnHeights and
 * RowMaterials walk the periods with the same branches, so that M heights pair with M - 1 rows;
 * change both together.
 */
#include "kestriva/model/gen_grid.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <span>
#include <string>

#include "common/fatal.h"
#include "kestriva/model/boundary_codes.h"

namespace kestriva {

namespace {

// Appends `count` nodes starting at y, each followed by a step of `step`.
void AddSteps(std::vector<double>& heights, double& y, std::int32_t count, double step) {
  // The height reached by the last step stays in y unstored; the next call stores it as its first
  // node, so blocks join without duplicate nodes.
  for (std::int32_t j = 0; j < count; ++j) {
    heights.push_back(y);
    y += step;
  }
}

template <typename Record>
void Allocate(std::vector<Record>& records, std::int32_t count, const char* name) {
  try {
    records.assign(static_cast<std::size_t>(count), Record{});
  } catch (const std::bad_alloc&) {
    common::fatalStop(std::string("error in allocate ") + name + " (" + std::to_string(count) +
                      " records): the grid is too large for memory");
  }
}

void PlaceNodes(Model& m, std::int32_t M) {
  const std::vector<double> heights = ColumnHeights(m);
  assert(heights.size() == static_cast<std::size_t>(M));
  const double dxFine = m.fineFrac * m.Width / (m.nxFine - 1);
  const double dxCoarse = m.Width * (1.0 - m.fineFrac) / (m.nx - m.nxFine - 1);
  double x = 0.0;
  for (std::int32_t c = 1; c <= m.nx; ++c) {
    for (std::int32_t r = 1; r <= M; ++r) {
      Node& node = m.node((c - 1) * M + r);
      node.x = x;
      node.y = common::At1(std::span<const double>(heights), r);
    }
    x += c <= m.nxFine ? dxFine : dxCoarse;
  }
}

void ConnectElements(Model& m, std::int32_t M) {
  const std::vector<std::int32_t> mats = RowMaterials(m);
  for (std::int32_t c = 1; c <= m.nx - 1; ++c) {
    for (std::int32_t r = 1; r <= M - 1; ++r) {
      // Nodes are numbered up each column of M, so with M = 5 the element at c = 1, r = 1 has
      // corners 7, 2, 1, 6: upper right, upper left, lower left, lower right.
      Element& e = m.elem((c - 1) * (M - 1) + r);
      e.corner(1) = c * M + r + 1;
      e.corner(2) = (c - 1) * M + r + 1;
      e.corner(3) = (c - 1) * M + r;
      e.corner(4) = c * M + r;
      e.mat = common::At1(std::span<const std::int32_t>(mats), r);
    }
  }
}

void FindExtents(Model& m) {
  m.Xmin = m.Ymin = 1.0e10;
  m.Xmax = m.Ymax = -1.0e10;
  for (const Node& n : m.nodes) {
    m.Xmin = std::min(m.Xmin, n.x);
    m.Xmax = std::max(m.Xmax, n.x);
    m.Ymin = std::min(m.Ymin, n.y);
    m.Ymax = std::max(m.Ymax, n.y);
  }
}

void SetBoundaryCodes(Model& m) {
  m.Npov = 0;
  for (Node& n : m.nodes) {
    n.layer = 1;
    n.code = BoundaryCode(n.x, n.y, m.Xmin, m.Xmax, m.Ymin, m.Ymax);
    if (n.code != 0) ++m.Npov;
  }
}

// The last element touching a node decides its initial flow stress.
void SetLayers(Model& m) {
  // Layer 2 wins whatever the element order, while sigI is overwritten each time. Rows run
  // upwards, so a node with material 2 below and material 1 above ends with layer 2 but the sig1
  // of material 1.
  for (const Element& e : m.elems) {
    for (std::int32_t k = 1; k <= kNen; ++k) {
      Node& n = m.node(e.corner(k));
      if (e.mat == 2) n.layer = 2;
      n.sigI = e.mat == 1 ? m.mat(1).sig1 : m.mat(2).sig1;
    }
  }
}

}  // namespace

std::int64_t NodesPerColumn(std::int64_t nyLayer1, std::int64_t nyLayer2, std::int64_t nPeriod) {
  // For nPeriod of at least 2, the lower nPeriod - 2 periods give 5 rows each, the upper two
  // nyLayer1 + nyLayer2 - 2 each, and one node closes the column. With 4, 4 and 4 that is 10 + 12
  // + 1 = 23.
  return 2 * (nyLayer1 + nyLayer2) + 5 * nPeriod - 13;
}

std::vector<double> ColumnHeights(const Model& m) {
  std::vector<double> heights;
  double y = 0.0;
  for (std::int32_t k = 1; k <= m.nPeriod; ++k) {
    if (k <= m.nPeriod - 2) {
      AddSteps(heights, y, 2, m.hLayer1 / 2.0);
      AddSteps(heights, y, 3, m.hLayer2 / 3.0);
    } else {
      AddSteps(heights, y, m.nyLayer1 - 1, m.hLayer1 / (m.nyLayer1 - 1));
      AddSteps(heights, y, m.nyLayer2 - 1, m.hLayer2 / (m.nyLayer2 - 1));
    }
  }
  heights.push_back(y);
  return heights;
}

std::vector<std::int32_t> RowMaterials(const Model& m) {
  std::vector<std::int32_t> mats;
  for (std::int32_t k = 1; k <= m.nPeriod; ++k) {
    if (k <= m.nPeriod - 2) {
      // The lowest period takes material 2 in all five rows, but only when nPeriod exceeds 2; with
      // two periods both use the other branch and start with material 1.
      mats.insert(mats.end(), 2, k == 1 ? 2 : 1);
      mats.insert(mats.end(), 3, 2);
    } else {
      mats.insert(mats.end(), static_cast<std::size_t>(m.nyLayer1 - 1), 1);
      mats.insert(mats.end(), static_cast<std::size_t>(m.nyLayer2 - 1), 2);
    }
  }
  return mats;
}

std::int32_t BoundaryCode(double x, double y, double Xmin, double Xmax, double Ymin, double Ymax) {
  const double t = kBoundaryTol;
  const bool top = y >= Ymax - t;
  const bool bottom = y <= Ymin + t;
  const bool axis = x <= Xmin + t;
  const bool outer = x >= Xmax - t;
  // The order of the tests settles shared corners: top and bottom win over the outer edge, so
  // kCodeFree is left for the outer nodes between them.
  if (top && axis) return kCodeAxisTop;
  if (bottom && axis) return kCodeAxisBottom;
  if (top) return kCodeTop;
  if (axis) return kCodeAxis;
  if (bottom) return kCodeBottom;
  if (outer) return kCodeFree;
  return kCodeInterior;
}

void GenGrid(Model& m) {
  const auto M = static_cast<std::int32_t>(NodesPerColumn(m.nyLayer1, m.nyLayer2, m.nPeriod));
  m.nn = m.nx * M;
  m.ne = (m.nx - 1) * (M - 1);
  Allocate(m.nodes, m.nn, "node");
  Allocate(m.elems, m.ne, "elem");
  for (Node& n : m.nodes) n.Es = 1.0;
  PlaceNodes(m, M);
  ConnectElements(m, M);
  FindExtents(m);
  SetBoundaryCodes(m);
  SetLayers(m);
}

}  // namespace kestriva
