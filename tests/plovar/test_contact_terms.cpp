// Tool-contact terms of the element routine: which codes receive the normal penalty and the
// friction, their hand-computed coefficients, the side-measure threshold, friction factor 0 and
// the floor of the sliding speed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/one_based.h"
#include "plovar/analysis/contact_terms.h"
#include "plovar/analysis/flow_element.h"
#include "plovar/state/node_codes.h"

namespace {

using plovar::ContactSlots;
using common::MatrixView;
using plovar::PosU;
using plovar::PosV;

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
    c.r = 20.0;
    c.mu = 3.0;
    c.sigma = 100.0;
    c.s = 50.0;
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

TEST(ContactPenalty, OnlyPenaltyCodesWithStiffnessFromSideMeasureViscosityAndSpeed) {
  for (const plovar::NodeCode& nc : Codes()) {
    const std::int32_t code = nc.code;
    for (const int slot : {2, 5}) {
      Terms t;
      plovar::ContactPenalty(Slots(code, slot), 0.5, 2.0, t.est, t.r, n);
      if (nc.penalty) {
        // P = L mu pen 100 vmax = 0.5 * 3 * 4 * 100 * 2
        ExpectProjection(t, slot, 1200.0, 0.6, 0.8, 0.25);
      } else {
        EXPECT_TRUE(t.Empty()) << "code " << code;
      }
    }
  }
}

TEST(ContactPenalty, NothingAtOrBelowTheSideMeasureThreshold) {
  const struct {
    double L;
    bool applied;
  } cases[] = {{0.0, false}, {9.0e-10, false}, {double(1.0e-9f), false}, {2.0e-9, true}};
  for (const auto& c : cases) {
    Terms t;
    plovar::ContactPenalty(Slots(9, 1), c.L, 2.0, t.est, t.r, n);
    EXPECT_EQ(!t.Empty(), c.applied) << c.L;
  }
}

// G = g * 3e-4 * L * r * fric * sigma * (1 - exp(-0.722 s / sigma)) / vr, single-precision
// factors.
double Drag(double g, double L, double vr, double fric) {
  const double tau = fric * 100.0 * (1.0 - std::exp(-double(0.722f) * 50.0 / 100.0));
  return g * double(3.0e-4f) * L * 20.0 * tau / vr;
}

TEST(ContactFriction, OnlyFrictionCodesWithCornerAndMidSideWeights) {
  for (const plovar::NodeCode& nc : Codes()) {
    const std::int32_t code = nc.code;
    for (const int slot : {3, 4}) {
      Terms t;
      plovar::ContactFriction(Slots(code, slot), 0.5, 10.0, t.est, t.r, n);
      if (nc.friction) {
        const double g = slot <= 3 ? double(5.0f / 9.0f) : double(8.0f / 9.0f);
        // Direction (-|tng1|, |tng2|) = (-0.6, 0.8) whatever the signs of the tangent.
        ExpectProjection(t, slot, Drag(g, 0.5, 2.0, 0.3), -0.6, 0.8, -1.5);
      } else {
        EXPECT_TRUE(t.Empty()) << "code " << code;
      }
    }
  }
}

TEST(ContactFriction, ZeroFrictionFactorGivesNoDrag) {
  ContactSlots slots = Slots(11, 2);
  slots[1].fric = 0.0;
  Terms t;
  plovar::ContactFriction(slots, 0.5, 10.0, t.est, t.r, n);
  for (double x : t.est) EXPECT_EQ(x, 0.0);
  for (double x : t.r) EXPECT_EQ(x, 0.0);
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
    plovar::ContactFriction(slots, 0.5, c.vmax, t.est, t.r, n);
    ExpectProjection(t, 1, Drag(double(5.0f / 9.0f), 0.5, c.vr, 0.3), -0.6, 0.8, -1.5);
  }
}

TEST(ContactFriction, NodeAtRestInAStateAtRestGetsNoInfiniteDrag) {
  ContactSlots slots = Slots(9, 2);
  slots[1].vref = 0.0;
  Terms t;
  plovar::ContactFriction(slots, 0.5, 0.0, t.est, t.r, n);
  EXPECT_TRUE(t.Empty());
}

TEST(ContactTerms, ElementWithoutContactSidesGetsNothing) {
  for (const plovar::NodeCode& nc : plovar::kNodeCodes) {
    if (!nc.penalty && !nc.friction) continue;
    const std::int32_t code = nc.code;
    Terms t;
    plovar::ContactPenalty(Slots(code, 1), 0.0, 2.0, t.est, t.r, n);
    plovar::ContactFriction(Slots(code, 1), 0.0, 2.0, t.est, t.r, n);
    EXPECT_TRUE(t.Empty()) << code;
  }
}

}  // namespace
