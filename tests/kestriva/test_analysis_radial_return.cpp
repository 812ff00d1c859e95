// The radial return of incremental J2 plasticity at a node: against the bilinear law along
// proportional strain paths, across committed steps, and on elastic unloading.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kestriva/analysis/axisym_element.h"
#include "kestriva/analysis/axisym_kernel.h"
#include "kestriva/analysis/elem_strain.h"
#include "kestriva/analysis/flow_curve.h"
#include "kestriva/analysis/radial_return.h"

namespace kestriva {
namespace {

// E = 200 GPa, nu = 0.3, yield 400 MPa; the hardening line through eps2 = 1 with Et.
Material Bilinear(double Et) {
  const double E = 200000.0;
  const double sig1 = 400.0;
  const double eps1 = sig1 / E;
  return Material{0.3, eps1, sig1, 1.0, sig1 + Et * (1.0 - eps1), E, Et};
}

struct Strain {
  double r, z, t, rz;
};

Node NodeAt(const Strain& e, double scale) {
  Node n;
  n.epsX = scale * e.r;
  n.epsY = scale * e.z;
  n.epsT = scale * e.t;
  n.epsXY = scale * e.rz;
  n.layer = 1;
  return n;
}

// Von Mises stress of the node's stresses after ReturnedStresses.
double VonMises(const Node& n) {
  const double sm = (n.sigX + n.sigY + n.sigT) / 3.0;
  const double a = n.sigX - sm, b = n.sigY - sm, c = n.sigT - sm;
  return std::sqrt(1.5 * (a * a + b * b + c * c + 2.0 * n.tauXY * n.tauXY));
}

// A step to the node's current strain and its commit (the node's own return, as
// CommitPlasticStrain does for every node of a model).
void Step(Node& n, const Material& mat) {
  Model model;
  model.mats = {mat, mat};
  model.nodes = {n};
  CommitPlasticStrain(model);
  n.plas = model.nodes[0].plas;
}

struct PathCase {
  std::string what;
  Strain direction;
  double Et;
};

const std::vector<PathCase> kPaths{
    {"uniaxial-like, perfectly plastic", {-0.5, 1.0, -0.5, 0.0}, 0.0},
    {"pure shear, perfectly plastic", {0.0, 0.0, 0.0, 1.0}, 0.0},
    {"hoop with volume change, hardening", {0.3, -0.2, 0.9, 0.1}, 5000.0},
    {"compression with shear, hardening", {0.1, -1.0, 0.2, 0.4}, 20000.0},
};

// Along a proportional strain path the return is the bilinear curve read between the
// equivalent strain and stress (the deformation-theory law of the formulation), in one step or
// in several.
TEST(RadialReturn, ProportionalPathsFollowTheBilinearCurve) {
  for (const PathCase& c : kPaths) {
    const Material mat = Bilinear(c.Et);
    const std::array<Material, 2> laws{EquivalentLaw(mat), EquivalentLaw(mat)};
    for (double scale : {0.001, 0.004, 0.02}) {
      const Node oneStep = NodeAt(c.direction, scale);
      const double eq = EquivalentStrain(oneStep.epsX, oneStep.epsY, oneStep.epsT,
                                         oneStep.epsXY);
      const auto law = FlowCurve(eq, 1, 0.0, kModeLoading, laws);
      ASSERT_TRUE(law);
      const RadialReturnPoint p = RadialReturn(oneStep, mat);
      EXPECT_NEAR(p.sigI, law->sigma, 1e-9 * law->sigma) << c.what << " at " << scale;
      EXPECT_NEAR(p.Es, law->Es, 1e-9 * law->Es) << c.what << " at " << scale;
      // Five committed steps to the same strain end at the same stress.
      Node path = NodeAt(c.direction, 0.0);
      for (int k = 1; k <= 5; ++k) {
        const NodePlastic plas = path.plas;
        path = NodeAt(c.direction, scale * k / 5.0);
        path.plas = plas;
        if (k < 5) Step(path, mat);
      }
      const RadialReturnPoint q = RadialReturn(path, mat);
      EXPECT_NEAR(q.sigI, law->sigma, 1e-9 * law->sigma) << c.what << " in steps at " << scale;
    }
  }
}

// Stresses after the return lie on the yield surface of the hardened material, with the
// mean stress of the elastic bulk modulus; the plastic strain keeps no volume change.
TEST(RadialReturn, StressesLieOnTheHardenedYieldSurface) {
  for (const PathCase& c : kPaths) {
    const Material mat = Bilinear(c.Et);
    Node n = NodeAt(c.direction, 0.01);
    const RadialReturnPoint p = RadialReturn(n, mat);
    ASSERT_GT(p.dBar, 0.0) << c.what;
    n.Es = p.Es;
    ReturnedStresses(n, mat);
    const double H = mat.E * mat.Et / (mat.E - mat.Et);
    // (The equivalent strain carries sqrt(2)/3 in single precision: 4e-9 of the stress.)
    EXPECT_NEAR(VonMises(n), mat.sig1 + H * p.dBar, 1e-8 * mat.sig1) << c.what;
    EXPECT_NEAR(n.sigM, BulkModulus(mat) * (n.epsX + n.epsY + n.epsT), 1e-9) << c.what;
    Step(n, mat);
    EXPECT_NEAR(n.plas.epsX + n.plas.epsY + n.plas.epsT, 0.0, 1e-15) << c.what;
    EXPECT_NEAR(n.plas.bar, p.dBar, 1e-15) << c.what;
  }
}

// A strain that turns after yielding: the second step returns from the first step's plastic
// strain, so the stress depends on the path (deformation theory would not see it), and a step
// back towards the origin unloads elastically with the elastic modulus.
TEST(RadialReturn, TurningPathsAndElasticUnloading) {
  const Material mat = Bilinear(0.0);
  const double G = mat.E / (2.0 * (1.0 + mat.nu));
  Node n = NodeAt({-0.5, 1.0, -0.5, 0.0}, 0.01);
  Step(n, mat);
  // Back by half the elastic strain along the same direction: elastic, the stress falls to half.
  // (The direction has the equivalent strain 1.)
  Node back = NodeAt({-0.5, 1.0, -0.5, 0.0}, 0.01 - 0.5 * mat.sig1 / (3.0 * G));
  back.plas = n.plas;
  const RadialReturnPoint unload = RadialReturn(back, mat);
  EXPECT_EQ(unload.beta, 1.0);
  EXPECT_EQ(unload.dBar, 0.0);
  EXPECT_NEAR(unload.Es, 3.0 * G, 1e-9 * G);
  EXPECT_NEAR(unload.sigI, 0.5 * mat.sig1, 1e-6 * mat.sig1);
  // Then shear on top of the stretch: yield again, at the same flow stress.
  Node turned = NodeAt({-0.5, 1.0, -0.5, 0.0}, 0.01);
  turned.epsXY = 0.01;
  turned.plas = n.plas;
  const RadialReturnPoint shear = RadialReturn(turned, mat);
  EXPECT_GT(shear.dBar, 0.0);
  EXPECT_NEAR(shear.sigI, mat.sig1, 1e-9 * mat.sig1);
  turned.Es = shear.Es;
  ReturnedStresses(turned, mat);
  // The stress of the turned path swings to the shear: far less of the axial stress is left
  // than the law of the total strain would keep.
  Node total = NodeAt({-0.5, 1.0, -0.5, 0.0}, 0.01);
  total.epsXY = 0.01;
  const RadialReturnPoint direct = RadialReturn(total, mat);
  total.Es = direct.Es;
  ReturnedStresses(total, mat);
  EXPECT_LT(turned.sigY - turned.sigM, 0.5 * (total.sigY - total.sigM));
  EXPECT_GT(turned.sigY - turned.sigM, 0.0);
}

}  // namespace
}  // namespace kestriva
