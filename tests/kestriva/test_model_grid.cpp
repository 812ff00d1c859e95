// The layered grid: counts, node positions and numbering, element corners and materials,
// boundary codes, extents, layers and initial flow stress; the column regrading.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"
#include "test_input_support.h"

namespace kestriva {
namespace {

// The grid of the default test run description: three periods, 3 nodes across each fine
// sublayer, 6 columns of which 2 fine intervals.
Model SmallModel() { return kestriva_test::SmallGridModel(); }

TEST(ModelGenGrid, CountsOfThreePeriods) {
  Model m = SmallModel();
  GenGrid(m);
  // 5 nodes of the coarse period, 4 + 4 of the fine ones, 1 on top.
  EXPECT_EQ(m.nn, 84);
  EXPECT_EQ(m.ne, 65);
  EXPECT_EQ(m.nodes.size(), 84u);
  EXPECT_EQ(m.elems.size(), 65u);
}

TEST(ModelGenGrid, HeightsAccumulateByRepeatedAddition) {
  Model m = SmallModel();
  GenGrid(m);
  const double h1 = 0.001, h2 = 0.002;
  std::vector<double> expected;
  double y = 0.0;
  for (double step : {h1 / 2, h1 / 2, h2 / 3, h2 / 3, h2 / 3, h1 / 2, h1 / 2, h2 / 2, h2 / 2,
                      h1 / 2, h1 / 2, h2 / 2, h2 / 2}) {
    expected.push_back(y);
    y += step;
  }
  expected.push_back(y);
  ASSERT_EQ(expected.size(), 14u);
  for (std::int32_t c = 1; c <= m.nx; ++c) {
    for (std::int32_t r = 1; r <= 14; ++r) {
      EXPECT_EQ(m.node((c - 1) * 14 + r).y, expected[static_cast<std::size_t>(r - 1)]);
    }
  }
  EXPECT_NEAR(m.node(14).y, 3 * (h1 + h2), 1e-15);
  EXPECT_EQ(m.Ymax, y);
  EXPECT_EQ(m.Ymin, 0.0);
}

TEST(ModelGenGrid, ColumnPositionsOfFineAndCoarseIntervals) {
  Model m = SmallModel();
  m.nxFine = 3;
  GenGrid(m);
  // dxFine = 0.5 / 2 = 0.25, dxCoarse = 0.5 / 2 = 0.25: the outer edge one interval beyond Width.
  const double columns[] = {0.0, 0.25, 0.5, 0.75, 1.0, 1.25};
  for (std::int32_t c = 1; c <= 6; ++c) {
    for (std::int32_t r = 1; r <= 14; ++r) {
      EXPECT_DOUBLE_EQ(m.node((c - 1) * 14 + r).x, columns[c - 1]);
    }
  }
  EXPECT_EQ(m.Xmin, 0.0);
  EXPECT_DOUBLE_EQ(m.Xmax, 1.25);

  Model fine = SmallModel();  // nxFine = 2: dxFine = 0.5, dxCoarse = 0.5 / 3
  GenGrid(fine);
  EXPECT_DOUBLE_EQ(fine.node(15).x, 0.5);
  EXPECT_DOUBLE_EQ(fine.node(29).x, 1.0);
  EXPECT_DOUBLE_EQ(fine.node(43).x, 1.0 + 0.5 / 3);
  EXPECT_DOUBLE_EQ(fine.Xmax, 1.5);  // Width + dxFine
}

TEST(ModelGenGrid, ElementCornersRunOuterUpperInnerUpperInnerLowerOuterLower) {
  Model m = SmallModel();
  GenGrid(m);
  // Element (c, r) = (2, 3): number 13 + 3 = 16.
  const Element& e = m.elem(16);
  EXPECT_EQ(e.corner(1), 2 * 14 + 3 + 1);
  EXPECT_EQ(e.corner(2), 14 + 3 + 1);
  EXPECT_EQ(e.corner(3), 14 + 3);
  EXPECT_EQ(e.corner(4), 2 * 14 + 3);
  // Every element is a true quadrilateral: corner 1 above corner 4, corner 2 inside corner 1.
  for (const Element& el : m.elems) {
    EXPECT_GT(m.node(el.corner(1)).y, m.node(el.corner(4)).y);
    EXPECT_GT(m.node(el.corner(1)).x, m.node(el.corner(2)).x);
    EXPECT_EQ(m.node(el.corner(2)).x, m.node(el.corner(3)).x);
  }
}

TEST(ModelGenGrid, RowMaterialsOfCoarseAndFinePeriods) {
  Model m = SmallModel();
  m.nPeriod = 4;
  // Period 1 (all material 2), period 2 (2 rows of 1, 3 of 2), two fine periods (2 + 2 each).
  const std::vector<std::int32_t> expected = {2, 2, 2, 2, 2, 1, 1, 2, 2, 2, 1, 1, 2, 2, 1, 1, 2, 2};
  EXPECT_EQ(RowMaterials(m), expected);
  GenGrid(m);
  const std::int32_t rows = static_cast<std::int32_t>(expected.size());
  for (std::int32_t c = 1; c <= m.nx - 1; ++c) {
    for (std::int32_t r = 1; r <= rows; ++r) {
      EXPECT_EQ(m.elem((c - 1) * rows + r).mat, expected[static_cast<std::size_t>(r - 1)]);
    }
  }
}

TEST(ModelGenGrid, TwoPeriodsHaveNoCoarsePeriod) {
  Model m = SmallModel();
  m.nPeriod = 2;
  GenGrid(m);
  EXPECT_EQ(m.nn, 6 * 9);
  EXPECT_EQ(RowMaterials(m), (std::vector<std::int32_t>{1, 1, 2, 2, 1, 1, 2, 2}));
  EXPECT_NEAR(m.Ymax, 2 * 0.003, 1e-15);
}

TEST(ModelGenGrid, BoundaryCodesAndTheirCount) {
  Model m = SmallModel();
  GenGrid(m);
  const std::int32_t M = 14, last = (m.nx - 1) * M;
  EXPECT_EQ(m.node(M).code, 9);          // top of the axis
  EXPECT_EQ(m.node(1).code, 8);          // bottom of the axis
  EXPECT_EQ(m.node(last + M).code, 10);  // top of the outer edge: top wins
  EXPECT_EQ(m.node(last + 1).code, 11);  // bottom of the outer edge: bottom wins
  for (std::int32_t r = 2; r < M; ++r) {
    EXPECT_EQ(m.node(r).code, 12);
    EXPECT_EQ(m.node(last + r).code, 1);
    EXPECT_EQ(m.node(2 * M + r).code, 0);
  }
  for (std::int32_t c = 2; c < m.nx; ++c) {
    EXPECT_EQ(m.node(c * M).code, 10);
    EXPECT_EQ(m.node((c - 1) * M + 1).code, 11);
  }
  // Every node of the perimeter: 2 (nx + M) - 4.
  EXPECT_EQ(m.Npov, 2 * (6 + 14) - 4);
}

TEST(ModelGenGrid, BoundaryToleranceIsSinglePrecisionOneNano) {
  EXPECT_EQ(kBoundaryTol, static_cast<double>(1.0e-9f));
  EXPECT_EQ(BoundaryCode(0.5, 1.0 - 0.9e-9, 0.0, 1.0, 0.0, 1.0), 10);
  EXPECT_EQ(BoundaryCode(0.5, 1.0 - 1.1e-9, 0.0, 1.0, 0.0, 1.0), 0);
  EXPECT_EQ(BoundaryCode(0.9e-9, 0.5, 0.0, 1.0, 0.0, 1.0), 12);
  EXPECT_EQ(BoundaryCode(1.0 - 0.9e-9, 0.5, 0.0, 1.0, 0.0, 1.0), 1);
}

TEST(ModelGenGrid, LayersAndInitialFlowStressFromTheUpperElement) {
  Model m = SmallModel();
  GenGrid(m);
  // Column 3, rows of the default grid: element rows 1..5 coarse (all material 2),
  // rows 6, 7 material 1, rows 8, 9 material 2, rows 10, 11 material 1, rows 12, 13 material 2.
  const std::int32_t base = 2 * 14;
  const std::int32_t layer[] = {2, 2, 2, 2, 2, 2, 1, 2, 2, 2, 1, 2, 2, 2};
  const double sigI[] = {4000, 4000, 4000, 4000, 4000, 200,  200,
                         4000, 4000, 200,  200,  4000, 4000, 4000};
  for (std::int32_t r = 1; r <= 14; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(m.node(base + r).layer, layer[r - 1]);
    EXPECT_EQ(m.node(base + r).sigI, sigI[r - 1]);
  }
  for (const Node& n : m.nodes) {
    EXPECT_EQ(n.Es, 1.0);
    EXPECT_EQ(n.ux, 0.0);
  }
}

TEST(ModelGridAdapt, QuadraticMapOfTheColumns) {
  EXPECT_DOUBLE_EQ(AdaptX(0.25, 1.0, -0.2), 0.175);
  EXPECT_DOUBLE_EQ(AdaptX(0.5, 1.0, -0.2), 0.4);
  EXPECT_DOUBLE_EQ(AdaptX(0.0, 1.0, -0.2), 0.0);
  EXPECT_DOUBLE_EQ(AdaptX(1.0, 1.0, -0.2), 1.0);
  EXPECT_DOUBLE_EQ(AdaptX(1.0, 2.0, 0.3), 1.3);  // C/2 goes to C (1 + adaptK) / 2
}

TEST(ModelGridAdapt, ZeroGradingKeepsTheGridAndOnlyXMoves) {
  Model m = SmallModel();
  GenGrid(m);
  const Model before = m;
  GridAdapt(m);
  for (std::int32_t n = 1; n <= m.nn; ++n) {
    EXPECT_NEAR(m.node(n).x, before.node(n).x, 1e-15);
    EXPECT_EQ(m.node(n).y, before.node(n).y);
  }
  m = before;
  m.adaptK = -0.2;
  GridAdapt(m);
  for (std::int32_t n = 1; n <= m.nn; ++n) {
    EXPECT_DOUBLE_EQ(m.node(n).x, AdaptX(before.node(n).x, 1.0, -0.2));
    EXPECT_EQ(m.node(n).code, before.node(n).code);
  }
  EXPECT_EQ(m.Xmax, before.Xmax);  // the extents stay those of the generated grid
}

}  // namespace
}  // namespace kestriva
