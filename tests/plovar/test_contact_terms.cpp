// Tool-contact terms of the element routine: the contact pressure and the friction law, the
// surface share of the nodes of a side, which codes receive the normal penalty and the friction,
// their hand-computed coefficients, friction factor 0 and the floor of the sliding speed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/one_based.h"
#include "plovar/analysis/contact_terms.h"
#include "plovar/analysis/flow_element.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/node_codes.h"

namespace {

using plovar::ContactSlots;
using common::MatrixView;
using plovar::PosU;
using plovar::PosV;
using plovar::SlotSurface;

constexpr int n = plovar::kElemUnknowns;

struct Terms {
  std::vector<double> est = std::vector<double>(n * n, 0.0);
  std::vector<double> r = std::vector<double>(n, 0.0);
  bool Empty() const {
    for (double x : est)
      if (x != 0.0) return false;
    for (double x : r)
      if (x != 0.0) return false;
    return true;
  }
};

// Every slot a contact node with the same values and the given code at slot `at`.
ContactSlots Slots(std::int32_t code, int at) {
  ContactSlots slots{};
  for (auto& c : slots) {
    c.kode = 0;
    c.mu = 3.0;
    c.sigma = 100.0;
    c.p = 50.0;
    c.nrm = {0.6, 0.8};
    c.tng = {0.6, -0.8};
    c.xn = 0.25;
    c.xt = -1.5;
    c.vref = 2.0;
    c.fric = 0.3;
    c.pen = 4.0;
  }
  slots[at - 1].kode = code;
  return slots;
}

// Every slot carries the share 7 mm^2 of contact surface, 0.5 mm per unit of side length.
SlotSurface Surface() {
  SlotSurface s;
  s.share.fill(7.0);
  s.sharePerLength.fill(0.5);
  return s;
}

// Checks k * a a^T in the velocity equations of slot i and k * a * target in r, nothing else.
void ExpectProjection(const Terms& t, int i, double k, double a1, double a2, double target) {
  std::vector<double> est = t.est;
  const MatrixView<double> K(est, n);
  const double tol = 1e-12 * std::abs(k);
  EXPECT_NEAR(K(PosU(i), PosU(i)), k * a1 * a1, tol);
  EXPECT_NEAR(K(PosU(i), PosV(i)), k * a1 * a2, tol);
  EXPECT_NEAR(K(PosV(i), PosU(i)), k * a2 * a1, tol);
  EXPECT_NEAR(K(PosV(i), PosV(i)), k * a2 * a2, tol);
  EXPECT_NEAR(t.r[PosU(i) - 1], k * a1 * target, tol);
  EXPECT_NEAR(t.r[PosV(i) - 1], k * a2 * target, tol);
  int nonzero = 0;
  for (double x : t.est) nonzero += x != 0.0;
  EXPECT_EQ(nonzero, 4);
}

// Every code of the node code table and two codes outside it.
std::vector<plovar::NodeCode> Codes() {
  std::vector<plovar::NodeCode> codes(plovar::kNodeCodes.begin(), plovar::kNodeCodes.end());
  codes.push_back(plovar::NodeCodeOf(0));
  codes.push_back(plovar::NodeCodeOf(76));
  return codes;
}

TEST(ContactPressure, CompressiveNormalStressOnTheToolAndNothingInTension) {
  const double c = std::cos(0.3), s = std::sin(0.3);
  const struct {
    const char* what;
    std::array<double, 2> n;
    double s11, s22, s12, p;
  } cases[] = {
      {"radial wall, radial stress", {1.0, 0.0}, -120.0, 40.0, 15.0, 120.0},
      {"axial wall, axial stress", {0.0, -1.0}, 10.0, -80.0, 33.0, 80.0},
      {"radial wall in tension", {1.0, 0.0}, 402.0, -300.0, 0.0, 0.0},
      // n.s.n = c^2 s11 + 2 c s s12 + s^2 s22
      {"inclined wall", {c, s}, -200.0, -50.0, 30.0,
       -(c * c * -200.0 + 2.0 * c * s * 30.0 + s * s * -50.0)},
  };
  for (const auto& k : cases) {
    EXPECT_NEAR(plovar::ContactPressure(k.n, k.s11, k.s22, k.s12), k.p, 1e-12) << k.what;
  }
}

TEST(FrictionStress, CoulombLikeAtLowPressureSaturatingAtFricTimesShearFlowStress) {
  const double a = double(0.722f);
  const struct {
    double p, tau;
  } cases[] = {{0.0, 0.0},
               {1.0e-3, 0.3 * 100.0 * (1.0 - std::exp(-a * 1.0e-5))},  // about 0.722 fric p
               {50.0, 0.3 * 100.0 * (1.0 - std::exp(-a * 0.5))},
               {1.0e5, 30.0}};
  for (const auto& k : cases) {
    plovar::ContactSlot c = Slots(9, 1)[0];
    c.p = k.p;
    EXPECT_NEAR(plovar::FrictionStress(c), k.tau, 1e-12 * 30.0) << k.p;
  }
  plovar::ContactSlot c = Slots(9, 1)[0];
  c.p = 1.0e-3;
  EXPECT_NEAR(plovar::FrictionStress(c) / c.p, a * 0.3, 1e-6);
}

TEST(SideShares, StraightSideGivesTheExactSurfaceOfRevolutionPerRadian) {
  // Integrals of N r ds along a straight side from corner a to corner b: L r_a/6 at a,
  // L (r_a + r_b)/3 at the mid-side node, L r_b/6 at b; they add up to L (r_a + r_b)/2, the
  // frustum's surface over 2 pi.
  plovar::TriTable tri;
  common::Fixed1<plovar::EdgeTable, 3> edge;
  plovar::ElemTablesIni(tri, edge);
  const struct {
    double ra, za, rb, zb;
  } sides[] = {{30.0, 0.0, 30.0, 10.0}, {10.0, 4.0, 9.0, 11.1}, {0.5, 1.0, 2.5, 1.0}};
  for (const auto& k : sides) {
    const double L = std::hypot(k.ra - k.rb, k.za - k.zb);
    for (std::int32_t e = 1; e <= 3; ++e) {
      const std::array<double, 3> s = plovar::SideShares(
          edge(e), {k.ra, (k.ra + k.rb) / 2, k.rb}, {k.za, (k.za + k.zb) / 2, k.zb});
      EXPECT_NEAR(s[0], L * k.ra / 6.0, 1e-7 * L * k.ra) << e;
      EXPECT_NEAR(s[1], L * (k.ra + k.rb) / 3.0, 1e-7 * L * k.ra) << e;
      EXPECT_NEAR(s[2], L * k.rb / 6.0, 1e-7 * L * k.ra) << e;
    }
    EXPECT_NEAR(plovar::SideLength(k.ra, k.za, k.rb, k.zb), L, 1e-14 * L);
  }
}

TEST(ContactPenalty, OnlyPenaltyCodesWithStiffnessFromViscositySurfaceAndLength) {
  for (const plovar::NodeCode& nc : Codes()) {
    const std::int32_t code = nc.code;
    for (const int slot : {2, 5}) {
      Terms t;
      plovar::ContactPenalty(Slots(code, slot), Surface(), 2.0, t.est, t.r, n);
      if (nc.penalty) {
        // P = kPenaltyScale pen mu (share / length) = 1000 * 4 * 3 * 0.5
        ExpectProjection(t, slot, plovar::kPenaltyScale * 4.0 * 3.0 * 0.5, 0.6, 0.8, 0.25);
      } else {
        EXPECT_TRUE(t.Empty()) << "code " << code;
      }
    }
  }
}

// G = tau * share / vr with the law's friction stress at p = 50, sigma = 100.
double Drag(double share, double vr, double fric) {
  const double tau = fric * 100.0 * (1.0 - std::exp(-double(0.722f) * 50.0 / 100.0));
  return tau * share / vr;
}

TEST(ContactFriction, OnlyFrictionCodesWithTheLawsTractionOverTheirSurface) {
  for (const plovar::NodeCode& nc : Codes()) {
    const std::int32_t code = nc.code;
    for (const int slot : {3, 4}) {
      Terms t;
      plovar::ContactFriction(Slots(code, slot), Surface(), 10.0, t.est, t.r, n);
      if (nc.friction) {
        // Direction (-|tng1|, |tng2|) = (-0.6, 0.8) whatever the signs of the tangent.
        ExpectProjection(t, slot, Drag(7.0, 2.0, 0.3), -0.6, 0.8, -1.5);
      } else {
        EXPECT_TRUE(t.Empty()) << "code " << code;
      }
    }
  }
}

TEST(ContactFriction, ZeroFrictionFactorOrNoPressureGivesNoDrag) {
  for (const bool noFactor : {true, false}) {
    ContactSlots slots = Slots(11, 2);
    if (noFactor) slots[1].fric = 0.0;
    else slots[1].p = 0.0;
    Terms t;
    plovar::ContactFriction(slots, Surface(), 10.0, t.est, t.r, n);
    for (double x : t.est) EXPECT_EQ(x, 0.0);
    for (double x : t.r) EXPECT_EQ(x, 0.0);
  }
}

TEST(ContactFriction, SlidingSpeedRaisedToTenThousandthOfLargestSpeed) {
  const struct {
    double vref, vmax, vr;
  } cases[] = {{1.0e-15, 10.0, 10.0 * double(1.0e-4f)},  // sticking node: the floor
               {2.0, 10.0, 2.0},                         // sliding node: its own speed
               {1.0e-3, 10.0, 1.0e-3}};                  // just above the floor
  for (const auto& c : cases) {
    ContactSlots slots = Slots(75, 1);
    slots[0].vref = c.vref;
    Terms t;
    plovar::ContactFriction(slots, Surface(), c.vmax, t.est, t.r, n);
    ExpectProjection(t, 1, Drag(7.0, c.vr, 0.3), -0.6, 0.8, -1.5);
  }
}

TEST(ContactFriction, NodeAtRestInAStateAtRestGetsNoInfiniteDrag) {
  ContactSlots slots = Slots(9, 2);
  slots[1].vref = 0.0;
  Terms t;
  plovar::ContactFriction(slots, Surface(), 0.0, t.est, t.r, n);
  EXPECT_TRUE(t.Empty());
}

TEST(ContactPenalty, NothingInAStateAtRest) {
  Terms t;
  plovar::ContactPenalty(Slots(73, 2), Surface(), 0.0, t.est, t.r, n);
  EXPECT_TRUE(t.Empty());
}

TEST(ContactTerms, SlotsWithoutToolSurfaceGetNothing) {
  for (const plovar::NodeCode& nc : plovar::kNodeCodes) {
    if (!nc.penalty && !nc.friction) continue;
    const std::int32_t code = nc.code;
    Terms t;
    plovar::ContactPenalty(Slots(code, 1), SlotSurface{}, 2.0, t.est, t.r, n);
    plovar::ContactFriction(Slots(code, 1), SlotSurface{}, 2.0, t.est, t.r, n);
    EXPECT_TRUE(t.Empty()) << code;
  }
}

}  // namespace
