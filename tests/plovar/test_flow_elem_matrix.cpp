// Flow matrix of the axisymmetric velocity / mean-stress triangle: symmetry, structure, scaling
// with the viscosity, orientation, the exact integrals of quadratic velocity fields, and its
// dissipation against the effective rate of the material update.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/one_based.h"
#include "plovar/analysis/flow_element.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/solver_state.h"

namespace {

using common::MatrixView;
using plovar::kElemUnknowns;
using plovar::PosP;
using plovar::PosU;
using plovar::PosV;
using plovar::SlotValues;

constexpr int n = kElemUnknowns;

// A six-node triangle with straight sides, counter-clockwise in (r, z), away from the axis.
struct Element {
  SlotValues r, z;
};

Element StraightElement(double r1, double z1, double r2, double z2, double r3, double z3) {
  Element e;
  e.r = {r1, r2, r3, (r3 + r1) / 2, (r1 + r2) / 2, (r2 + r3) / 2};
  e.z = {z1, z2, z3, (z3 + z1) / 2, (z1 + z2) / 2, (z2 + z3) / 2};
  return e;
}

class FlowMatrix : public ::testing::Test {
 protected:
  void SetUp() override { plovar::ElemTablesIni(tri, edge); }

  std::vector<double> Matrix(const Element& el, const SlotValues& mu) const {
    std::vector<double> est(n * n, 0.0);
    plovar::ElemFlowMatrix(tri, el.r, el.z, mu, est, n);
    return est;
  }

  plovar::TriTable tri;
  plovar::Fixed1<plovar::EdgeTable, 3> edge;
  const Element el = StraightElement(2.0, 1.0, 3.5, 1.5, 2.5, 3.0);
  const SlotValues mu1{1.0, 1.0, 1.0, 1.0, 1.0, 1.0};
};

double MaxAbs(const std::vector<double>& a) {
  double m = 0.0;
  for (double x : a) m = std::max(m, std::abs(x));
  return m;
}

TEST_F(FlowMatrix, SymmetricWithZeroMeanStressBlock) {
  const SlotValues mu{1.0, 2.0, 3.0, 1.5, 2.5, 0.5};
  std::vector<double> est = Matrix(el, mu);
  const MatrixView<double> K(est, n);
  const double scale = MaxAbs(est);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) EXPECT_NEAR(K(a, b), K(b, a), 1e-13 * scale) << a << "," << b;
  }
  for (int i = 1; i <= 3; ++i) {
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(K(PosP(i), PosP(j)), 0.0);
  }
}

TEST_F(FlowMatrix, VelocityBlockLinearInViscosityCouplingIndependent) {
  std::vector<double> k1 = Matrix(el, mu1);
  SlotValues mu7;
  mu7.fill(7.25);
  std::vector<double> k7 = Matrix(el, mu7);
  const MatrixView<double> K1(k1, n);
  const MatrixView<double> K7(k7, n);
  const double scale = MaxAbs(k1);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      const bool velocityBlock = a <= 12 && b <= 12;
      const double expected = velocityBlock ? 7.25 * K1(a, b) : K1(a, b);
      EXPECT_NEAR(K7(a, b), expected, 1e-13 * 7.25 * scale) << a << "," << b;
    }
  }
}

TEST_F(FlowMatrix, ClockwiseElementFlipsEverySign) {
  // The same triangle with corners 2 and 3 swapped (mid-side nodes follow the slot rule).
  const Element cw = StraightElement(2.0, 1.0, 2.5, 3.0, 3.5, 1.5);
  EXPECT_GT(plovar::ElemArea(tri, el.r, el.z), 0.0);
  EXPECT_LT(plovar::ElemArea(tri, cw.r, cw.z), 0.0);
  std::vector<double> kc = Matrix(el, mu1);
  std::vector<double> kw = Matrix(cw, mu1);
  // Slot permutation of the swap: 1->1, 2<->3, 4 (3-1) <-> 5 (1-2), 6 -> 6.
  const int perm[7] = {0, 1, 3, 2, 5, 4, 6};
  const auto pos = [&](int a) {
    if (a <= 6) return PosU(perm[a]);
    if (a <= 12) return PosV(perm[a - 6]);
    return PosP(perm[a - 12]);
  };
  const MatrixView<double> C(kc, n);
  const MatrixView<double> W(kw, n);
  const double scale = MaxAbs(kc);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) {
      EXPECT_NEAR(W(pos(a), pos(b)), -C(a, b), 1e-13 * scale) << a << "," << b;
    }
  }
}

// Nodal values of the velocity field (u, v) = (r, -2 z) or (r, 0) on the element.
std::vector<double> Field(const Element& el, double du, double dv) {
  std::vector<double> U(n, 0.0);
  for (int i = 1; i <= 6; ++i) {
    U[PosU(i) - 1] = du * el.r[i - 1];
    U[PosV(i) - 1] = dv * el.z[i - 1];
  }
  return U;
}

// Integral of r over a straight triangle: area times the radius of the centroid.
double RadialMoment(const Element& el) {
  const double A =
      0.5 * ((el.r[1] - el.r[0]) * (el.z[2] - el.z[0]) - (el.r[2] - el.r[0]) * (el.z[1] - el.z[0]));
  return A * (el.r[0] + el.r[1] + el.r[2]) / 3.0;
}

std::vector<double> Apply(const std::vector<double>& est, const std::vector<double>& U) {
  std::vector<double> y(n, 0.0);
  const MatrixView<const double> K(est, n);
  for (int a = 1; a <= n; ++a) {
    for (int b = 1; b <= n; ++b) y[a - 1] += K(a, b) * U[b - 1];
  }
  return y;
}

TEST_F(FlowMatrix, DivergenceFreeExtensionDissipatesTwelveMuTimesRadialMoment) {
  // u = r, v = -2z: rates rr = 1, zz = -2, hoop = u/r = 1, no shear; div = 0. The viscous form
  // integrates mu R (2 rr^2 + 2 zz^2 + 2 hoop^2 + shear^2) = 12 mu R over the element.
  const double mu = 3.0;
  SlotValues m;
  m.fill(mu);
  const std::vector<double> est = Matrix(el, m);
  const std::vector<double> U = Field(el, 1.0, -2.0);
  const std::vector<double> KU = Apply(est, U);
  double power = 0.0;
  for (int a = 1; a <= n; ++a) power += U[a - 1] * KU[a - 1];
  EXPECT_NEAR(power, 12.0 * mu * RadialMoment(el), 1e-6 * power);
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(KU[PosP(j) - 1], 0.0, 1e-12) << j;
}

TEST_F(FlowMatrix, DissipationIsViscosityTimesTheSquaredEffectiveRateWithShear) {
  // u = a r, v = -2a z + c r: isochoric, rates rr = a, zz = -2a, hoop = a and the engineering
  // shear dv/dr = c. The flow matrix dissipates mu (12 a^2 + c^2) R per volume; the effective
  // rate of the material update must be the root of exactly that (shear counted once), so that
  // the flow stress times it is the power of the flow the matrix describes.
  const double mu = 2.0, a = 0.7, c = 1.9;
  SlotValues m;
  m.fill(mu);
  const std::vector<double> est = Matrix(el, m);
  std::vector<double> U(n, 0.0);
  SlotValues u{}, v{};
  for (int i = 1; i <= 6; ++i) {
    u[i - 1] = a * el.r[i - 1];
    v[i - 1] = -2.0 * a * el.z[i - 1] + c * el.r[i - 1];
    U[PosU(i) - 1] = u[i - 1];
    U[PosV(i) - 1] = v[i - 1];
  }
  const std::vector<double> KU = Apply(est, U);
  double power = 0.0;
  for (int k = 1; k <= 12; ++k) power += U[k - 1] * KU[k - 1];
  const plovar::ElemRateValues rate = plovar::ElemRates(el.r, el.z, u, v);
  EXPECT_NEAR(rate.r12, c, 1e-12);
  EXPECT_NEAR(power, mu * rate.eff * rate.eff * RadialMoment(el), 1e-6 * power);
  EXPECT_NEAR(power, mu * (12.0 * a * a + c * c) * RadialMoment(el), 1e-6 * power);
}

TEST_F(FlowMatrix, RadialExpansionCouplingIntegratesTwiceTheRadius) {
  // u = r, v = 0: R div v = R (1 + 1) = 2R, and the three functions M add up to 1, so the
  // mean-stress rows together give 2 * integral of r.
  const std::vector<double> est = Matrix(el, mu1);
  const std::vector<double> KU = Apply(est, Field(el, 1.0, 0.0));
  const double sum = KU[PosP(1) - 1] + KU[PosP(2) - 1] + KU[PosP(3) - 1];
  EXPECT_NEAR(sum, 2.0 * RadialMoment(el), 1e-6 * sum);
}

TEST_F(FlowMatrix, AxialTranslationIsFreeOfDissipation) {
  const std::vector<double> est = Matrix(el, mu1);
  std::vector<double> U(n, 0.0);
  for (int i = 1; i <= 6; ++i) U[PosV(i) - 1] = 4.0;
  const std::vector<double> KV = Apply(est, U);
  for (int a = 1; a <= n; ++a) EXPECT_NEAR(KV[a - 1], 0.0, 1e-12 * MaxAbs(est)) << a;
}

}  // namespace
