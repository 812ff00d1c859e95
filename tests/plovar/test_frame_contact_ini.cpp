// Contact preparation: contact nodes and their records, contact sides with frames and edge
// Jacobians, the links between nodes, sides and elements, the node frames, and the contact
// override of the variant call.

#include <cmath>
#include <set>

#include "plovar/state/contact_records.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/node_codes.h"
#include "tests/plovar/test_frame_mesh.h"

namespace plovar {
namespace {

constexpr double kVrefMin = 1.0000000036274937e-15;
const double kHalfRoot2 = std::sqrt(0.5);

SolverState Prepared(const frametest::Mesh& m, const std::vector<std::int32_t>& kode) {
  SolverState s;
  ElemTablesIni(s.tri, s.edge);
  frametest::LoadMesh(s, m);
  for (std::int32_t i = 1; i <= s.nnod; ++i) s.kode(i) = kode[std::size_t(i - 1)];
  s.fric = 0.3;
  return s;
}

// The contact codes of the exchange file, and those of them with a local contact frame.
TEST(ContactIni, ContactAndFramedCodes) {
  const std::set<std::int32_t> contact{1, 5, 8, 9, 10, 11, 65, 69, 72, 73, 74, 75};
  const std::set<std::int32_t> framed{9, 11, 73, 75};
  for (std::int32_t code = -2; code <= 130; ++code) {
    EXPECT_EQ(IsContactCode(code), contact.count(code) == 1) << code;
    EXPECT_EQ(IsFramedCode(code), framed.count(code) == 1) << code;
  }
}

TEST(ContactIni, UnitVecPointsFromSecondToFirstPoint) {
  const UnitVector u = UnitVec(4.0, 1.0, 5.0, 1.0);  // P = (4, 5), Q = (1, 1)
  EXPECT_DOUBLE_EQ(u.u1, 0.6);
  EXPECT_DOUBLE_EQ(u.u2, 0.8);
}

TEST(ContactIni, NoContactCodes) {
  const frametest::Mesh m = frametest::RectangleMesh(2, 2, 0.0, 1.0, 0.0, 1.0);
  SolverState s = Prepared(m, std::vector<std::int32_t>(std::size_t(m.nnod()), 2));
  s.kode(1) = 0;
  s.kode(2) = 3;
  s.kode(3) = 76;
  ContactIni(s);
  EXPECT_EQ(s.ncnod, 0);
  EXPECT_EQ(s.ncside, 0);
  for (std::int32_t i = 1; i <= s.nnod; ++i) EXPECT_EQ(s.icnod(i), -1);
  for (std::int32_t e = 1; e <= s.nel; ++e) EXPECT_EQ(s.elside(e).count, 0);
  ContactOverride(s);  // nothing to override
  EXPECT_EQ(s.cnod.size(), 0);
}

TEST(ContactIni, NodeRecords) {
  const frametest::Mesh m = frametest::RectangleMesh(1, 1, 0.0, 1.0, 0.0, 1.0);
  std::vector<std::int32_t> kode(std::size_t(m.nnod()), 0);
  kode[1] = 10;  // node 2, moving
  kode[3] = 1;   // node 4, at rest
  SolverState s = Prepared(m, kode);
  s.vel(1, 2) = -3.0;
  s.vel(2, 2) = 4.0;
  ContactIni(s);
  ASSERT_EQ(s.ncnod, 2);
  EXPECT_EQ(s.icnod(1), -1);
  EXPECT_EQ(s.icnod(2), 1);
  EXPECT_EQ(s.icnod(4), 2);
  const ContactNode& moving = s.cnod(1);
  EXPECT_EQ(moving.node, 2);
  EXPECT_EQ(moving.vref, 5.0);
  EXPECT_EQ(moving.fric, 0.3);
  EXPECT_EQ(moving.pen, 1.0);
  EXPECT_EQ(moving.iside1, -1);
  EXPECT_EQ(moving.iside2, -1);
  EXPECT_EQ(s.cnod(2).vref, kVrefMin);
  EXPECT_EQ(s.cnod(2).tng(1), 0.0);  // code 1 has no frame
  EXPECT_EQ(s.ncside, 0);
}

// The outer surface r = 2 of a strip of nz cells: one contact side per cell, straight along
// the axis; interior corners get the tangent of the line.
TEST(ContactIni, StraightChainOfContactSides) {
  const int nz = 4;
  const frametest::Mesh m = frametest::RectangleMesh(2, nz, 1.0, 2.0, 0.0, 2.0);
  std::vector<std::int32_t> kode(std::size_t(m.nnod()), 0);
  for (std::int32_t i = 1; i <= m.nnod(); ++i) {
    if (m.coord[std::size_t(i - 1)][0] == 2.0) kode[std::size_t(i - 1)] = 73;
  }
  SolverState s = Prepared(m, kode);
  ContactIni(s);
  ASSERT_EQ(s.ncside, nz);
  std::int32_t framed = 0;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    if (s.kode(i) != 73) continue;
    const ContactNode& c = s.cnod(s.icnod(i));
    EXPECT_NEAR(std::abs(c.tng(2)), 1.0, 1e-14) << "node " << i;
    EXPECT_NEAR(c.tng(1), 0.0, 1e-14) << "node " << i;
    EXPECT_EQ(c.nrm(1), -c.tng(2));
    EXPECT_EQ(c.nrm(2), c.tng(1));
    ++framed;
  }
  EXPECT_EQ(framed, 2 * nz + 1);
  // Straight-sided elements: det J is twice the element area everywhere.
  const double twiceArea = 2.0 * (0.5 * 0.5 * 0.5);
  for (std::int32_t k = 1; k <= s.ncside; ++k) {
    for (std::int32_t p = 1; p <= 3; ++p) EXPECT_NEAR(s.cside(k).detj(p), twiceArea, 1e-14);
    EXPECT_EQ(s.cside(k).tng(1), 0.0);
  }
  // The side records follow element order, each linked back from its element.
  std::int32_t seen = 0;
  for (std::int32_t e = 1; e <= s.nel; ++e) {
    const ElementSides& l = s.elside(e);
    for (std::int32_t c = 1; c <= l.count; ++c) {
      EXPECT_EQ(l.side(c), ++seen);
      const ContactSide& side = s.cside(l.side(c));
      const std::int32_t k = l.edge(c);
      EXPECT_EQ(side.na, s.elnod(s.edge(k).nod(1), e));
      EXPECT_EQ(side.nm, s.elnod(s.edge(k).nod(2), e));
      EXPECT_EQ(side.nb, s.elnod(s.edge(k).nod(3), e));
    }
  }
}

// Two elements meeting at N = (1, 1): the first has its contact side from N to (2, 1), the
// second from N to (1, 2).
SolverState CornerCase() {
  frametest::MeshBuilder b;
  const std::int32_t n = b.AddCorner(1.0, 1.0);
  const std::int32_t right = b.AddCorner(2.0, 1.0);
  const std::int32_t up = b.AddCorner(1.0, 2.0);
  const std::int32_t c3 = b.AddCorner(1.5, 2.0);
  const std::int32_t c4 = b.AddCorner(0.0, 1.5);
  b.AddElement(n, right, c3);
  b.AddElement(n, up, c4);
  const frametest::Mesh m = b.Build();
  std::vector<std::int32_t> kode(std::size_t(m.nnod()), 0);
  SolverState s = Prepared(m, kode);
  s.kode(n) = 73;
  s.kode(right) = 73;
  s.kode(up) = 73;
  s.kode(s.elnod(5, 1)) = 9;  // mid-side nodes of the two contact sides
  s.kode(s.elnod(5, 2)) = 73;
  return s;
}

TEST(ContactIni, CornerFrameBetweenTwoSides) {
  SolverState s = CornerCase();
  ContactIni(s);
  ASSERT_EQ(s.ncside, 2);
  const ContactNode& c = s.cnod(s.icnod(1));
  EXPECT_EQ(c.iside2, 1);
  EXPECT_EQ(c.iside1, 2);
  EXPECT_NEAR(c.tng(1), -kHalfRoot2, 1e-15);
  EXPECT_NEAR(c.tng(2), kHalfRoot2, 1e-15);
  EXPECT_NEAR(c.nrm(1), -kHalfRoot2, 1e-15);
  EXPECT_NEAR(c.nrm(2), -kHalfRoot2, 1e-15);
}

TEST(ContactIni, CornerBetweenUnequalSidesWeighsTheirNormalsByLength) {
  // The contour runs from (3, 1) to N = (1, 1) (length 2, the element below it) and on to
  // (1, 2) (length 1, the element to its left): the normal at N is along 2 n_A + 1 n_B, the
  // tangent along the chord from (3, 1) to (1, 2), so that a velocity along the tangent carries
  // as much out across one side as back across the other.
  frametest::MeshBuilder b;
  const std::int32_t n = b.AddCorner(1.0, 1.0);
  const std::int32_t right = b.AddCorner(3.0, 1.0);
  const std::int32_t up = b.AddCorner(1.0, 2.0);
  b.AddElement(n, b.AddCorner(2.0, 0.0), right);
  b.AddElement(n, up, b.AddCorner(0.0, 1.5));
  const frametest::Mesh m = b.Build();
  SolverState s = Prepared(m, std::vector<std::int32_t>(std::size_t(m.nnod()), 0));
  s.kode(n) = s.kode(right) = s.kode(up) = 73;
  s.kode(s.elnod(4, 1)) = s.kode(s.elnod(5, 2)) = 73;  // mid-side nodes of the two sides
  ContactIni(s);
  ASSERT_EQ(s.ncside, 2);
  const ContactNode& c = s.cnod(s.icnod(n));
  const double r5 = std::sqrt(5.0);
  EXPECT_NEAR(std::abs(c.tng(1)), 2.0 / r5, 1e-15);
  EXPECT_NEAR(std::abs(c.tng(2)), 1.0 / r5, 1e-15);
  EXPECT_NEAR(c.tng(1) * c.tng(2), -2.0 / 5.0, 1e-15);  // along (-2, 1)
  // The flux of the node's velocity along the tangent through both sides, each by its
  // length, vanishes.
  double flux = 0.0;
  for (std::int32_t side = 1; side <= 2; ++side) {
    const ContactSide& cs = s.cside(side);
    const double length = std::hypot(s.coord(1, cs.na) - s.coord(1, cs.nb),
                                     s.coord(2, cs.na) - s.coord(2, cs.nb));
    flux += length * (c.tng(1) * cs.nrm(1) + c.tng(2) * cs.nrm(2));
  }
  EXPECT_NEAR(flux, 0.0, 1e-14);
}

TEST(ContactIni, MidSideNodeTakesTheFrameOfItsSide) {
  SolverState s = CornerCase();
  ContactIni(s);
  const ContactNode& mid = s.cnod(s.icnod(s.elnod(5, 1)));
  EXPECT_EQ(mid.iside2, 1);
  EXPECT_EQ(mid.iside1, -1);
  // Side 1 runs from its second corner (2, 1) to its first corner N = (1, 1).
  EXPECT_EQ(mid.tng(1), -1.0);
  EXPECT_EQ(mid.tng(2), 0.0);
  EXPECT_EQ(mid.nrm(1), -0.0);
  EXPECT_EQ(mid.nrm(2), -1.0);
  // The far corner (2, 1) lies on side 1 only.
  const ContactNode& far = s.cnod(s.icnod(2));
  EXPECT_EQ(far.iside2, 1);
  EXPECT_EQ(far.iside1, -1);
  EXPECT_EQ(far.tng(1), -1.0);
}

TEST(ContactIni, ElementWithTwoContactSides) {
  frametest::MeshBuilder b;
  b.AddCorner(0.0, 0.0);
  b.AddCorner(1.0, 0.0);
  b.AddCorner(0.0, 1.0);
  b.AddElement(1, 2, 3);
  const frametest::Mesh m = b.Build();
  SolverState s = Prepared(m, {73, 73, 73, 0, 73, 73});  // slot 4 (edge 2) is not in contact
  ContactIni(s);
  ASSERT_EQ(s.ncside, 2);
  const ElementSides& l = s.elside(1);
  EXPECT_EQ(l.count, 2);
  EXPECT_EQ(l.edge(1), 3);
  EXPECT_EQ(l.edge(2), 1);
  EXPECT_EQ(l.side(1), 1);
  EXPECT_EQ(l.side(2), 2);
  EXPECT_EQ(l.side(3), -1);
  EXPECT_EQ(s.cside(1).na, 1);
  EXPECT_EQ(s.cside(1).nm, 5);
  EXPECT_EQ(s.cside(1).nb, 2);
  EXPECT_EQ(s.cside(2).na, 2);
  EXPECT_EQ(s.cside(2).nb, 3);
  EXPECT_EQ(s.cnod(s.icnod(2)).iside2, 1);  // corner 2 lies on both sides
  EXPECT_EQ(s.cnod(s.icnod(2)).iside1, 2);
  EXPECT_EQ(s.cnod(s.icnod(1)).iside2, 1);
  EXPECT_EQ(s.cnod(s.icnod(1)).iside1, -1);
  for (std::int32_t p = 1; p <= 3; ++p) EXPECT_NEAR(s.cside(2).detj(p), 1.0, 1e-15);
}

// A framed code on a mesh without any contact side has no side to copy a frame from.
TEST(ContactIni, FramedNodeWithoutContactSidesKeepsTheZeroFrame) {
  const frametest::Mesh m = frametest::RectangleMesh(1, 1, 0.0, 1.0, 0.0, 1.0);
  std::vector<std::int32_t> kode(std::size_t(m.nnod()), 0);
  kode[0] = 9;
  SolverState s = Prepared(m, kode);
  ContactIni(s);
  EXPECT_EQ(s.ncside, 0);
  EXPECT_EQ(s.cnod(1).tng(1), 0.0);
  EXPECT_EQ(s.cnod(1).nrm(2), 0.0);
}

TEST(ContactIni, OverrideOfTheVariantCall) {
  SolverState s = CornerCase();
  s.coord(1, 1) = 0.1;  // not a single-precision number
  ContactIni(s);
  ContactOverride(s);
  const ContactNode& c = s.cnod(s.icnod(1));
  const double x = double(0.1f);
  const double y = 1.0;
  EXPECT_EQ(c.node, 1);
  EXPECT_EQ(c.fric, 0.20000000298023224);
  EXPECT_EQ(c.pen, 4000.0);
  EXPECT_EQ(c.xn, x * c.nrm(1) + y * c.nrm(2));
  EXPECT_EQ(c.xt, x * c.tng(1) + y * c.tng(2));
  EXPECT_NE(c.xn, 0.1 * c.nrm(1) + y * c.nrm(2));
}

}  // namespace
}  // namespace plovar
