// Material state update: strain rates of the corner triangle, area-weighted node averages, the
// lower rate limit, the choice of the material record, viscosity, stresses and Krit_Gs.

#include <gtest/gtest.h>

#include <cmath>

#include "plovar/analysis/material_update.h"
#include "plovar/state/material.h"
#include "test_flow_case.h"

namespace {

using plovar::SolverState;
using plovar::flowtest::BuildMesh;
using plovar::flowtest::FlowCase;
using plovar::flowtest::Point;
using plovar::flowtest::ToState;

// The unit square [1, 2] x [0, 1] cut into element 1 (corners (1,0), (2,0), (2,1)) and element
// 2 (corners (1,0), (2,1), (1,1)), both of area 1/2.
FlowCase Square() {
  return BuildMesh(1, 1, [](int i, int j) { return Point{1.0 + i, double(j)}; }).c;
}

constexpr double kC = double(2.0f / 3.0f);  // 2/3 of the effective measure

TEST(MaterialUpdate, NodeRatesAreAreaAveragesOfTheElementRates) {
  FlowCase c = Square();
  // Corners 1 (1,0), 2 (2,0), 3 (1,1), 4 (2,1) with axial velocities 0, 0, 3, 1. Element 1
  // sees v = z (dv/dz = 1, no shear); element 2 sees v = 3z - 2(r - 1) (dv/dz = 3,
  // dv/dr = -2). Mid-side velocities do not enter the corner-triangle rates.
  c.vel[0] = {0.0, 0.0};
  c.vel[1] = {0.0, 0.0};
  c.vel[2] = {0.0, 3.0};
  c.vel[3] = {0.0, 1.0};
  SolverState s = ToState(c);
  s.visc.assign(s.nnod, 1.0);
  plovar::MaterialUpdate(s, s.nnod);
  const struct {
    int node;
    double er22, er12;
  } cases[] = {{1, 2.0, -1.0}, {2, 1.0, 0.0}, {3, 3.0, -2.0}, {4, 2.0, -1.0}};
  for (const auto& k : cases) {
    EXPECT_NEAR(s.er22(k.node), k.er22, 1e-12) << k.node;
    EXPECT_NEAR(s.er12(k.node), k.er12, 1e-12) << k.node;
    EXPECT_NEAR(s.er11(k.node), 0.0, 1e-12) << k.node;
    EXPECT_NEAR(s.er33(k.node), 0.0, 1e-12) << k.node;
  }
  // Effective rates 1 * sqrt(2c) and sqrt(2c*9 + 2^2) (the engineering shear once) averaged
  // with equal areas at node 1.
  const double xi1 = std::sqrt(kC * 2.0);
  const double xi2 = std::sqrt(kC * 18.0 + 4.0);
  EXPECT_NEAR(s.eri(1), (xi1 + xi2) / 2.0, 1e-12);
  EXPECT_NEAR(s.eri(2), xi1, 1e-12);
  EXPECT_NEAR(s.eri(3), xi2, 1e-12);
}

TEST(MaterialUpdate, RigidTranslationHasOnlyTheHoopRate) {
  FlowCase c = Square();
  for (auto& v : c.vel) v = {0.3, 2.0};
  SolverState s = ToState(c);
  s.visc.assign(s.nnod, 1.0);
  plovar::MaterialUpdate(s, s.nnod);
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    EXPECT_NEAR(s.er11(i), 0.0, 1e-12);
    EXPECT_NEAR(s.er22(i), 0.0, 1e-12);
    EXPECT_NEAR(s.er12(i), 0.0, 1e-12);
  }
  // Element 1 nodes (1,0) (2,0) (2,1) + mid-sides (1.5,.5) (1.5,0) (2,.5): radii sum 10;
  // element 2 nodes (1,0) (2,1) (1,1) + mid-sides (1,.5) (1.5,.5) (1.5,1): radii sum 8.
  EXPECT_NEAR(s.er33(2), 6 * 0.3 / 10.0, 1e-12);                        // only element 1
  EXPECT_NEAR(s.er33(3), 6 * 0.3 / 8.0, 1e-12);                         // only element 2
  EXPECT_NEAR(s.er33(1), (6 * 0.3 / 10.0 + 6 * 0.3 / 8.0) / 2, 1e-12);  // both
}

// The lower rate limits are fractions of vmax over the largest radius of the mesh (2 mm here).
constexpr double kRmax = 2.0;

TEST(MaterialUpdate, RateBelowTheLowerLimitEntersTheViscosityAsTheLimitButDoesNoWork) {
  FlowCase c = Square();
  for (auto& v : c.vel) v = {0.0, 4.0};  // axial translation: no rate at all
  SolverState s = ToState(c);
  s.visc.assign(s.nnod, 1.0);
  s.smean.assign(s.nnod, -7.0);
  plovar::MaterialUpdate(s, s.nnod);
  const double g = 4.0 / kRmax * double(0.0025f);
  const double sigma = plovar::FlowStress(g, 0.0, 20.0, c.law, c.cf, 0.0);
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    EXPECT_EQ(s.eri(i), 0.0) << i;  // the rate of the flow: a rigid body does no work
    EXPECT_EQ(s.er22(i), 0.0);
    EXPECT_DOUBLE_EQ(s.sigi(i), sigma) << i;
    EXPECT_DOUBLE_EQ(s.visc(i), sigma / g) << i;
    EXPECT_EQ(s.s22(i), -7.0) << i;  // no deviator
  }
}

TEST(MaterialUpdate, LowerRateLimitKeepsItsPlaceOnABarOfAnySize) {
  // The same translation on the square and on the square ten times larger: every rate of a
  // flow of the same speed is ten times smaller on the larger bar, and so is the limit, so the
  // viscosity (a stress over a rate) is ten times larger there: the limit stands to the
  // forming rates as on the small bar.
  FlowCase small = Square();
  FlowCase large = Square();
  for (auto& x : large.x) x = {10.0 * x.r, 10.0 * x.z};
  for (FlowCase* c : {&small, &large}) {
    for (auto& v : c->vel) v = {0.0, 4.0};
  }
  SolverState a = ToState(small), b = ToState(large);
  a.visc.assign(a.nnod, 1.0);
  b.visc.assign(b.nnod, 1.0);
  plovar::MaterialUpdate(a, a.nnod);
  plovar::MaterialUpdate(b, b.nnod);
  for (std::int32_t i = 1; i <= a.nnod; ++i) EXPECT_NEAR(b.visc(i), 10.0 * a.visc(i), 1e-9 * b.visc(i));
}

TEST(MaterialUpdate, ElementOfDieMaterialUsesRecordTwoAndItsLimit) {
  FlowCase c = Square();
  for (auto& v : c.vel) v = {0.0, 4.0};
  // Corners of element 2 are corners 1, 4, 3: codes 2 or 3 on all three.
  c.kode[0] = 2;
  c.kode[3] = 3;
  c.kode[2] = 2;
  SolverState s = ToState(c);
  s.mat(2).law = 3;
  s.mat(2).cf.v = {500.0, 0, 0, 0, 0, 0, 0};  // constant flow stress 500/sqrt(3)
  s.visc.assign(s.nnod, 1.0);
  plovar::MaterialUpdate(s, s.nnod);
  const double g1 = 4.0 / kRmax * double(0.0025f);
  const double g2 = 4.0 / kRmax * double(0.0005f);
  const double sigma1 = plovar::FlowStress(g1, 0.0, 20.0, c.law, c.cf, 0.0);
  const double sigma2 = 500.0 / std::sqrt(3.0);
  EXPECT_DOUBLE_EQ(s.sigi(3), sigma2);               // element 2 only: record 2
  EXPECT_DOUBLE_EQ(s.visc(3), sigma2 / g2);          // and its limit
  EXPECT_DOUBLE_EQ(s.visc(2), sigma1 / g1);          // element 1 only, record 1
  EXPECT_DOUBLE_EQ(s.visc(1), ((sigma1 + sigma2) / 2.0) / ((g1 + g2) / 2.0));  // both, equal areas
}

TEST(MaterialUpdate, ViscosityCapsTheRateAtHundredButStressesDoNot) {
  // u = a r, v = -2 a z: rates a, -2a, 0, hoop a; effective rate sqrt(18 c) a = 250.
  const double a = 250.0 / std::sqrt(18.0 * kC);
  FlowCase c = Square();
  for (std::size_t i = 0; i < c.x.size(); ++i) c.vel[i] = {a * c.x[i].r, -2.0 * a * c.x[i].z};
  SolverState s = ToState(c);
  s.visc.assign(s.nnod, 1.0);
  s.smean.assign(s.nnod, -40.0);
  plovar::MaterialUpdate(s, s.nnod);
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    EXPECT_NEAR(s.eri(i), 250.0, 1e-9) << i;
    EXPECT_NEAR(s.visc(i), s.sigi(i) / 100.0, 1e-12 * s.visc(i)) << i;
    const double q = s.sigi(i) / s.eri(i);
    EXPECT_NEAR(s.s11(i), 2.0 * q * a - 40.0, 1e-9) << i;
    EXPECT_NEAR(s.s22(i), 2.0 * q * (-2.0 * a) - 40.0, 1e-9) << i;
    EXPECT_NEAR(s.s33(i), 2.0 * q * a - 40.0, 1e-9) << i;
    EXPECT_NEAR(s.s12(i), 0.0, 1e-9) << i;
  }
}

TEST(MaterialUpdate, FirstIterationComparesTheMeanViscosityWithOne) {
  FlowCase c = Square();
  for (std::size_t i = 0; i < c.x.size(); ++i) c.vel[i] = {0.0, 3.0 * c.x[i].z};
  SolverState s = ToState(c);
  s.visc.assign(s.nnod, 1.0);
  plovar::MaterialUpdate(s, s.nnod);
  double W1 = 0.0;
  for (std::int32_t i = 1; i <= s.nnod; ++i) W1 += s.visc(i);
  W1 /= s.nnod;
  EXPECT_DOUBLE_EQ(s.Krit_Gs, std::abs(W1 - 1.0) / W1);
  // A second update of the same field changes nothing.
  plovar::MaterialUpdate(s, s.nnod);
  EXPECT_NEAR(s.Krit_Gs, 0.0, 1e-15);
}

TEST(MaterialUpdate, StateAtRestStaysFinite) {
  FlowCase c = Square();  // every velocity 0: vmax = 0 and no lower rate limit
  SolverState s = ToState(c);
  s.visc.assign(s.nnod, 1.0);
  plovar::MaterialUpdate(s, s.nnod);
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    EXPECT_TRUE(std::isfinite(s.visc(i)) && s.visc(i) > 0.0) << i;
    EXPECT_TRUE(std::isfinite(s.s11(i)) && std::isfinite(s.s22(i))) << i;
  }
  EXPECT_TRUE(std::isfinite(s.Krit_Gs));
}

// Under the variant call the flow stress is taken at the strain the node reaches within the
// step, epi + dtgrn * (limited element rate): Swift's law c1 (1 + c4 e/R)^c5 / R evaluated by
// hand at that strain, for a stretching flow and for a translation below the lower rate limit.
TEST(MaterialUpdate, StrainIncrementFactorAddsTheStepStrainToTheFlowStress) {
  const double R = std::sqrt(3.0);
  const auto swift = [&](double e) { return 250.0 * std::pow(1.0 + 12.0 * e / R, 0.25) / R; };
  const struct {
    const char* what;
    double v0, v1;  // axial velocity of the lower and upper corners
    double dtgrn;
    double rate;  // limited element rate, the same for both elements
    double eri;   // the element's own rate
  } cases[] = {
      {"stretching, v = z", 0.0, 1.0, 0.0, std::sqrt(2.0 * kC), std::sqrt(2.0 * kC)},
      {"stretching, v = z", 0.0, 1.0, 0.05, std::sqrt(2.0 * kC), std::sqrt(2.0 * kC)},
      {"stretching, v = z", 0.0, 1.0, 0.4, std::sqrt(2.0 * kC), std::sqrt(2.0 * kC)},
      {"translation: lower limit 4/2 * 0.0025", 4.0, 4.0, 0.4, 4.0 / kRmax * double(0.0025f),
       0.0},
  };
  for (const auto& c : cases) {
    FlowCase f = Square();
    f.law = 200;
    f.cf = {250.0, 0.0, 0.0, 12.0, 0.25, 0.0, 0.0};
    for (std::size_t i = 0; i < f.vel.size(); ++i) {
      f.vel[i] = {0.0, f.x[i].z == 0.0 ? c.v0 : (f.x[i].z == 1.0 ? c.v1 : (c.v0 + c.v1) / 2)};
    }
    SolverState s = ToState(f);
    s.visc.assign(s.nnod, 1.0);
    s.dtgrn = c.dtgrn;
    for (std::int32_t i = 1; i <= s.nnod; ++i) s.epi(i) = 0.1 * i;
    plovar::MaterialUpdate(s, s.nnod);
    for (std::int32_t i = 1; i <= s.nnod; ++i) {
      const double sigma = swift(0.1 * i + c.dtgrn * c.rate);
      EXPECT_NEAR(s.sigi(i), sigma, 1e-12 * sigma)
          << c.what << " dtgrn " << c.dtgrn << " node " << i;
      EXPECT_NEAR(s.eri(i), c.eri, 1e-12) << c.what << " node " << i;
    }
  }
}

}  // namespace
