// Element-level routines of the elastic-plastic analysis: stiffness, boundary conditions,
// strains.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <span>
#include <vector>

#include "common/one_based.h"
#include "kestriva/analysis/apply_bc.h"
#include "kestriva/analysis/elem_stiff.h"
#include "kestriva/analysis/elem_strain.h"

namespace kestriva {
namespace {

// 2 x 2 Gauss tables of the quadrilateral, built here from the shape functions
// N1 = (1+xi)(1+eta)/4 ... with corners at local (+1,+1), (+1,-1), (-1,-1), (-1,+1).
struct Tables {
  std::array<double, 4> gwt{1.0, 1.0, 1.0, 1.0};
  std::array<double, 16> N{}, dXi{}, dEta{};
  Tables() {
    const double a = 0.5773502588272095;
    const std::array<std::array<double, 2>, 4> pts{{{a, a}, {a, -a}, {-a, -a}, {-a, a}}};
    const std::array<std::array<double, 2>, 4> corner{{{1, 1}, {1, -1}, {-1, -1}, {-1, 1}}};
    for (int g = 0; g < 4; ++g) {
      for (int k = 0; k < 4; ++k) {
        const double s = corner[k][0], t = corner[k][1];
        const double xi = pts[g][0], eta = pts[g][1];
        N[k + 4 * g] = (1 + s * xi) * (1 + t * eta) / 4;
        dXi[k + 4 * g] = s * (1 + t * eta) / 4;
        dEta[k + 4 * g] = t * (1 + s * xi) / 4;
      }
    }
  }
  QuadTables view() const { return QuadTables{gwt, N, dXi, dEta}; }
};

// The unit element in the grid's corner order: upper outer, upper inner, lower inner, lower
// outer. The local corners (+1,+1), (+1,-1), (-1,-1), (-1,+1) run the other way round, so
// det J < 0.
const CornerValues kUnitX{1, 0, 0, 1};
const CornerValues kUnitY{1, 1, 0, 0};

double Kat(const ElemMat& K, int i, int j) {
  return common::MatrixView<const double>(K, kElemDofs)(i, j);
}

ElemMat Stiffness(const CornerValues& X, const CornerValues& Y, const CornerValues& V,
                  const ElemLaw& law) {
  static const Tables tables;
  ElemMat K{};
  ElemStiff(tables.view(), X, Y, V, law, K);
  return K;
}

// Exact integrals of a bilinear element on an axis-parallel unit square: with corner signs
// sx_i = 2 x_i - 1, sy_i = 2 y_i - 1: int Nx_i Nx_j = sx_i sx_j (1 + sy_i sy_j / 3) / 4,
// int Ny_i Ny_j = sy_i sy_j (1 + sx_i sx_j / 3) / 4, int Nx_i Ny_j = sx_i sy_j / 4.
TEST(ElemStiff, UnitElementMatchesClosedFormTimesSignOfDetJ) {
  const ElemLaw law{0.3, 200.0, 1.0};
  const double Es = 150.0;
  const ElemMat K = Stiffness(kUnitX, kUnitY, {Es, Es, Es, Es}, law);
  const double P = law.E * (1 - 2 * law.nu);
  const double D1 = (1 - law.nu) * P / (1 + law.nu), D2 = law.nu * P / (1 + law.nu);
  const double G = Es / (2 * (1 + law.nu));
  const double sign = -1.0;  // det J = -1/4
  for (int i = 1; i <= 4; ++i) {
    for (int j = 1; j <= 4; ++j) {
      const double sxi = 2 * kUnitX[i - 1] - 1, syi = 2 * kUnitY[i - 1] - 1;
      const double sxj = 2 * kUnitX[j - 1] - 1, syj = 2 * kUnitY[j - 1] - 1;
      const double xx = sxi * sxj * (1 + syi * syj / 3) / 4;
      const double yy = syi * syj * (1 + sxi * sxj / 3) / 4;
      const double xy = sxi * syj / 4, yx = syi * sxj / 4;
      const double tol = 1e-6 * D1;
      EXPECT_NEAR(Kat(K, i, j), sign * (D1 * xx + G * yy), tol) << i << "," << j;
      EXPECT_NEAR(Kat(K, i, 4 + j), sign * (D2 * xy + G * yx), tol) << i << "," << j;
      EXPECT_NEAR(Kat(K, 4 + i, j), sign * (D2 * yx + G * xy), tol) << i << "," << j;
      EXPECT_NEAR(Kat(K, 4 + i, 4 + j), sign * (D1 * yy + G * xx), tol) << i << "," << j;
    }
  }
}

// A distorted element with varying secant moduli and material-2 scaling: K is symmetric and
// translations and the infinitesimal rotation are in its null space.
TEST(ElemStiff, SymmetricWithRigidBodyModesInNullSpace) {
  const CornerValues X{1.3, 0.1, -0.2, 1.0};
  const CornerValues Y{0.9, 1.2, 0.0, -0.1};
  const ElemMat K = Stiffness(X, Y, {100, 80, 120, 90}, ElemLaw{0.25, 300.0, 1.7});
  double scale = 0;
  for (double v : K) scale = std::max(scale, std::abs(v));
  for (int i = 1; i <= 8; ++i)
    for (int j = 1; j <= 8; ++j) EXPECT_NEAR(Kat(K, i, j), Kat(K, j, i), 1e-12 * scale);
  std::vector<std::array<double, 8>> modes;
  modes.push_back({1, 1, 1, 1, 0, 0, 0, 0});
  modes.push_back({0, 0, 0, 0, 1, 1, 1, 1});
  modes.push_back({-Y[0], -Y[1], -Y[2], -Y[3], X[0], X[1], X[2], X[3]});
  for (const auto& u : modes) {
    for (int i = 1; i <= 8; ++i) {
      double s = 0;
      for (int j = 1; j <= 8; ++j) s += Kat(K, i, j) * u[j - 1];
      EXPECT_NEAR(s, 0.0, 1e-12 * scale);
    }
  }
}

// Material-2 scaling: R = (sig1_2 / sig1_1)^0.7 divides E and the secant moduli of a material-2
// element, so its matrix is that of the plain material-2 constants divided by R; with equal
// yield stresses R = 1.
TEST(ElemStiff, MaterialTwoScaling) {
  std::array<Material, 2> mats{};
  mats[0] = Material{0.3, 0.01, 100.0, 0.1, 150.0, 10000.0, 0.0};
  mats[1] = Material{0.25, 0.004, 400.0, 0.1, 500.0, 100000.0, 0.0};
  const double R = std::pow(4.0, 0.699999988079071);
  const ElemLaw law2 = ElementLaw(2, mats);
  EXPECT_EQ(law2.nu, 0.25);
  EXPECT_DOUBLE_EQ(law2.R, R);
  EXPECT_DOUBLE_EQ(law2.E, 100000.0 / R);
  const ElemLaw law1 = ElementLaw(1, mats);
  EXPECT_EQ(law1.nu, 0.3);
  EXPECT_EQ(law1.E, 10000.0);
  EXPECT_EQ(law1.R, 1.0);
  const CornerValues V{1000, 800, 1200, 900};
  const ElemMat Kscaled = Stiffness(kUnitX, kUnitY, V, law2);
  const ElemMat Kplain = Stiffness(kUnitX, kUnitY, V, ElemLaw{0.25, 100000.0, 1.0});
  for (std::size_t i = 0; i < Kplain.size(); ++i)
    EXPECT_NEAR(Kscaled[i], Kplain[i] / R, 1e-12 * 1e5);
  mats[1].sig1 = 100.0;
  const ElemLaw same = ElementLaw(2, mats);
  EXPECT_EQ(same.R, 1.0);
  EXPECT_EQ(same.E, 100000.0);
}

struct BCCase {
  std::int32_t code;
  std::vector<Prescription> expected;  // for corner 2 with uy = -0.01
};

TEST(ApplyBC, CodeTable) {
  const std::vector<BCCase> cases{
      {8, {{2, 0.0}, {6, 0.0}}}, {9, {{2, 0.0}, {6, -0.01}}}, {10, {{6, -0.01}}},
      {11, {{6, 0.0}}},          {12, {{2, 0.0}}},            {0, {}},
      {1, {}}};
  for (const BCCase& c : cases) {
    const CornerPrescriptionList fixed = CornerPrescriptions(2, CornerBC{c.code, -0.01});
    const std::span<const Prescription> out = fixed.list();
    ASSERT_EQ(out.size(), c.expected.size()) << "code " << c.code;
    for (std::size_t i = 0; i < out.size(); ++i) {  // x before y
      EXPECT_EQ(out[i].dof, c.expected[i].dof) << "code " << c.code;
      EXPECT_EQ(out[i].value, c.expected[i].value) << "code " << c.code;
    }
  }
}

// The element equations with the prescriptions imposed: a fixed unknown keeps only its diagonal
// and f(m) = K(m,m) v; the free equations carry the fixed values on their right-hand sides, so
// the element equations are still satisfied by any displacement taking the prescribed values.
TEST(ApplyBC, ElementEquationsKeepPrescribedValuesAndCoupling) {
  const ElemMat K0 = Stiffness(kUnitX, kUnitY, {100, 100, 100, 100}, ElemLaw{0.3, 200, 1});
  ElemMat K = K0;
  ElemVec f{};
  const std::array<CornerBC, 4> corners{CornerBC{10, -0.02}, CornerBC{9, -0.03},
                                        CornerBC{12, 0.0}, CornerBC{0, 0.0}};
  ApplyBC(corners, K, f);
  // prescribed: y1 = -0.02, x2 = 0, y2 = -0.03, x3 = 0
  const std::array<int, 4> fixedDof{5, 2, 6, 3};
  const std::array<double, 4> fixedVal{-0.02, 0.0, -0.03, 0.0};
  std::array<double, 8> u{0.004, 9, 9, -0.001, 9, 9, 0.002, 0.003};
  for (int i = 0; i < 4; ++i) u[fixedDof[i] - 1] = fixedVal[i];
  for (int i = 0; i < 4; ++i) {
    const int m = fixedDof[i];
    EXPECT_EQ(Kat(K, m, m), Kat(K0, m, m));
    EXPECT_NEAR(f[m - 1], Kat(K0, m, m) * fixedVal[i], 1e-12);
    for (int j = 1; j <= 8; ++j) {
      if (j == m) continue;
      EXPECT_EQ(Kat(K, m, j), 0.0);
      EXPECT_EQ(Kat(K, j, m), 0.0);
    }
  }
  // Free rows: K u - f equals the original K0 u (the load moved to the right-hand side).
  for (int i : {1, 4, 7, 8}) {
    double lhs = -f[i - 1], ref = 0;
    for (int j = 1; j <= 8; ++j) {
      lhs += Kat(K, i, j) * u[j - 1];
      ref += Kat(K0, i, j) * u[j - 1];
    }
    EXPECT_NEAR(lhs, ref, 1e-9);
  }
}

// A uniform strain field u = (a x + b y, c x + d y) on a distorted element gives exactly
// ex = a, ey = d, exy = (b + c)/2 and the signed area of the element.
TEST(ElemStrain, UniformStrainFieldAndSignedArea) {
  const CornerValues X{1.3, 0.1, -0.2, 1.0};
  const CornerValues Y{0.9, 1.2, 0.0, -0.1};
  const double a = 0.002, b = -0.001, c = 0.003, d = -0.004;
  CornerValues UX{}, UY{};
  for (int k = 0; k < 4; ++k) {
    UX[k] = a * X[k] + b * Y[k];
    UY[k] = c * X[k] + d * Y[k];
  }
  static const Tables tables;
  const ElemStrainResult s = ElemStrain(tables.view(), X, Y, UX, UY);
  EXPECT_NEAR(s.epsX, a, 1e-12);
  EXPECT_NEAR(s.epsY, d, 1e-12);
  EXPECT_NEAR(s.epsXY, 0.5 * (b + c), 1e-12);
  // The corners run counter-clockwise (positive shoelace area); det J, and so the element
  // area, comes out negative.
  double shoelace = 0;
  for (int k = 0; k < 4; ++k) shoelace += X[k] * Y[(k + 1) % 4] - X[(k + 1) % 4] * Y[k];
  EXPECT_GT(shoelace, 0.0);
  EXPECT_NEAR(s.area, -0.5 * shoelace, 1e-6);
  const double exy = 0.5 * (b + c);
  const double epsI = 0.4714045226573944 *
                      std::sqrt((a - d) * (a - d) + d * d + a * a + 6 * exy * exy);
  EXPECT_NEAR(s.epsI, epsI, 1e-12);
}

}  // namespace
}  // namespace kestriva
