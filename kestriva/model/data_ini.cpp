#include "kestriva/model/data_ini.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "common/fixed_format.h"
#include "common/physical_memory.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/inp_reader.h"
#include "kestriva/model/load_schedule.h"

namespace kestriva {

namespace {

std::string Show(double value) { return common::formatG(value, 15); }

void RequireAtLeast(const InpReader& in, std::string_view name, std::int32_t value,
                    std::int32_t least) {
  if (value < least) {
    in.Fail(std::string(name) + " = " + std::to_string(value) + ", expected at least " +
            std::to_string(least));
  }
}

void RequirePositive(const InpReader& in, std::string_view name, double value) {
  if (!(value > 0.0)) {
    in.Fail(std::string(name) + " = " + Show(value) + ", expected a positive value");
  }
}

// Lengths of a specimen that the grid and the single-precision front can resolve: a sublayer
// or a width outside this range gives a grid whose stiffness terms underflow or overflow.
constexpr double kMinLength = 1e-9;  // mm
constexpr double kMaxLength = 1e3;   // mm

void RequireLength(const InpReader& in, std::string_view name, double value) {
  RequirePositive(in, name, value);
  if (!(value > kMinLength && value < kMaxLength)) {
    in.Fail(std::string(name) + " = " + Show(value) + " mm, expected a length between " +
            Show(kMinLength) + " and " + Show(kMaxLength) + " mm");
  }
}

// A strain or stress that the moduli divide by: positive and of normal size (a subnormal
// value makes the modulus overflow).
void RequirePositiveNormal(const InpReader& in, std::string_view name, double value,
                           std::string_view kind) {
  if (!(value > 0.0 && std::isnormal(value))) {
    in.Fail(std::string(name) + " = " + Show(value) + ", expected a positive " + std::string(kind) +
            " of at least " + Show(std::numeric_limits<double>::min()));
  }
}

// Values that a solid can have. Young's moduli of solids lie between those of soft foams and
// gels (about 1e-3 MPa) and that of diamond (about 1e6 MPa); beyond this range a modulus is a
// typing or unit error, and the single-precision front loses the stiffer material against the
// softer one. Yield and hardening strains are strains of a bilinear law, far below 1 for the
// yield point of any solid.
constexpr double kMinModulus = 1e-3;          // MPa
constexpr double kMaxModulus = 1e7;           // MPa
constexpr double kMinStress = 1e-3;           // MPa, a stress of the hardening line
constexpr double kMaxStress = 1e7;            // MPa
constexpr double kMaxYieldStrain = 1.0;       // the yield strain eps1 lies below it
constexpr double kMaxHardeningStrain = 10.0;  // the strain eps2 of the hardening point

// Young's modulus E = sig1/eps1 within kMinModulus .. kMaxModulus.
void RequireModulus(const InpReader& in, std::string_view name, double value) {
  if (!(value >= kMinModulus && value <= kMaxModulus)) {
    in.Fail(std::string(name) + " = " + Show(value) +
            " MPa, expected a Young's modulus of a solid, " + Show(kMinModulus) + " .. " +
            Show(kMaxModulus) + " MPa");
  }
}

// The hardening slope may fall (softening) or rise, but not beyond the moduli of solids.
void RequireHardeningSlope(const InpReader& in, std::string_view name, double value) {
  if (!(std::abs(value) <= kMaxModulus)) {
    in.Fail(std::string(name) + " = (sig2 - sig1)/(eps2 - eps1) = " + Show(value) +
            " MPa, expected a hardening slope of a solid, -" + Show(kMaxModulus) + " .. " +
            Show(kMaxModulus) + " MPa");
  }
}

void RequireStrainBelow(const InpReader& in, std::string_view name, double value, double bound,
                        std::string_view kind) {
  if (!(value < bound)) {
    in.Fail(std::string(name) + " = " + Show(value) + ", expected " + std::string(kind) +
            " below " + Show(bound));
  }
}

// The grid must have its equation numbers (2 nn) and its connectivity entries (4 ne) within
// 32 bits, and its records must fit into the memory of the machine.
void CheckGridSize(const InpReader& in, const Model& m) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  // Nodes per column within 32 bits first, so that nn and ne stay within 64 bits.
  const std::int64_t M = std::min(NodesPerColumn(m.nyLayer1, m.nyLayer2, m.nPeriod), kLimit);
  const std::int64_t nn = static_cast<std::int64_t>(m.nx) * M;
  const std::int64_t ne = static_cast<std::int64_t>(m.nx - 1) * (M - 1);
  const double bytes = static_cast<double>(nn) * (sizeof(Node) + 2.0 * sizeof(double)) +
                       static_cast<double>(ne) * (sizeof(Element) + kNen * sizeof(std::int32_t));
  const bool countsFit = 2 * nn <= kLimit && kNen * ne <= kLimit;
  if (!countsFit || bytes > common::PhysicalMemoryBytes()) {
    in.Fail("the grid of " + std::to_string(nn) + " nodes and " + std::to_string(ne) +
            " elements is too large for memory");
  }
}

void ReadGrid(InpReader& in, Model& m) {
  m.hLayer1 = in.ReadReal("hLayer1");
  RequireLength(in, "hLayer1", m.hLayer1);
  m.hLayer2 = in.ReadReal("hLayer2");
  RequireLength(in, "hLayer2", m.hLayer2);
  m.nPeriod = in.ReadInt("nPeriod");
  RequireAtLeast(in, "nPeriod", m.nPeriod, 2);
  m.Width = in.ReadReal("Width");
  RequireLength(in, "Width", m.Width);
  m.nyLayer1 = in.ReadInt("nyLayer1");
  RequireAtLeast(in, "nyLayer1", m.nyLayer1, 2);
  m.nyLayer2 = in.ReadInt("nyLayer2");
  RequireAtLeast(in, "nyLayer2", m.nyLayer2, 2);
  m.nx = in.ReadInt("nx");
  m.nxFine = in.ReadInt("nxFine");
  RequireAtLeast(in, "nxFine", m.nxFine, 2);
  if (static_cast<std::int64_t>(m.nx) < static_cast<std::int64_t>(m.nxFine) + 2) {
    in.Fail("nx = " + std::to_string(m.nx) + " and nxFine = " + std::to_string(m.nxFine) +
            ", expected nx >= nxFine + 2");
  }
  m.fineFrac = in.ReadReal("fineFrac");
  if (!(m.fineFrac > 0.0 && m.fineFrac < 1.0)) {
    in.Fail("fineFrac = " + Show(m.fineFrac) + ", expected a value between 0 and 1");
  }
  CheckGridSize(in, m);
}

// Poisson's ratios of solids: from auxetic foams (about -0.5) to rubber (0.4999). The
// stiffness divides by 1 + nu and multiplies or divides by 1 - 2 nu, so towards -1 or 0.5 one of
// its terms grows without bound against the others: at nu = -0.9999999999 the frontal solution
// still settled and reported ten times the load of nu = 0.3 (rounding noise of a system the
// single-precision front cannot resolve; the sparse back end found it singular), and at
// nu = 0.4999999999999 the front lost its pivots.
constexpr double kMinPoisson = -0.5;
constexpr double kMaxPoisson = 0.4999;

// Lines nu, eps1, sig1, eps2, sig2 of material m, then the derived moduli.
void ReadMaterial(InpReader& in, Material& mat, std::int32_t number) {
  const std::string prefix = "material " + std::to_string(number) + " ";
  mat.nu = in.ReadReal(prefix + "nu");
  if (!(mat.nu >= kMinPoisson && mat.nu <= kMaxPoisson)) {
    in.Fail(prefix + "nu = " + Show(mat.nu) + ", expected a Poisson's ratio of a solid, " +
            Show(kMinPoisson) + " .. " + Show(kMaxPoisson));
  }
  mat.eps1 = in.ReadReal(prefix + "eps1");
  RequirePositiveNormal(in, prefix + "eps1", mat.eps1, "yield strain");
  RequireStrainBelow(in, prefix + "eps1", mat.eps1, kMaxYieldStrain, "a yield strain");
  mat.sig1 = in.ReadReal(prefix + "sig1");
  RequirePositiveNormal(in, prefix + "sig1", mat.sig1, "yield stress");
  mat.E = mat.sig1 / mat.eps1;
  RequireModulus(in, prefix + "E = sig1/eps1", mat.E);
  mat.eps2 = in.ReadReal(prefix + "eps2");
  if (!(mat.eps2 > mat.eps1)) {
    in.Fail(prefix + "eps2 = " + Show(mat.eps2) +
            ", expected a strain above eps1 = " + Show(mat.eps1));
  }
  RequireStrainBelow(in, prefix + "eps2", mat.eps2, kMaxHardeningStrain,
                     "the strain of a point of the hardening line");
  mat.sig2 = in.ReadReal(prefix + "sig2");
  // The hardening line may rise or fall, but it stays a stress line of a solid.
  if (!(mat.sig2 >= kMinStress && mat.sig2 <= kMaxStress)) {
    in.Fail(prefix + "sig2 = " + Show(mat.sig2) + " MPa, expected a stress of a solid, " +
            Show(kMinStress) + " .. " + Show(kMaxStress) + " MPa");
  }
  mat.Et = (mat.sig2 - mat.sig1) / (mat.eps2 - mat.eps1);
  RequireHardeningSlope(in, prefix + "Et", mat.Et);
}

// The cone half-angle between the face and the axis: 0 is a needle, 90 a flat punch. The
// contact rules put a surface node under the face by moving it vertically onto the face; the
// face pushes along its normal, at 90 - alpha degrees from the vertical, so the vertical move
// stands for the normal one only while the face is flatter than steep: below 30 degrees it
// moves a node by more than twice its distance from the face, and a needle-like cone meets no
// node besides the axis node at all.
constexpr double kMinAlpha = 30.0;  // degrees

void ReadAlpha(InpReader& in, Model& m) {
  m.alpha = in.ReadReal("alpha, degrees");
  if (!(m.alpha > 0.0 && m.alpha < 90.0)) {
    in.Fail("alpha = " + Show(m.alpha) +
            " degrees, expected a cone half-angle strictly between 0 and 90 degrees");
  }
  if (!(m.alpha >= kMinAlpha)) {
    in.Fail("alpha = " + Show(m.alpha) + " degrees, expected a cone half-angle of at least " +
            Show(kMinAlpha) +
            " degrees: the contact rules place a node on the face by a vertical move, which "
            "stands for the face's push along its normal only on a cone no steeper than that");
  }
}

// The quadratic column grading has the slope Width*(0.5 - adaptK*xi) over the position xi in
// [-1, ximax], where ximax = 1 + 2*fineFrac/(nxFine - 1) belongs to the outer column, one fine
// interval beyond Width. Outside -0.5 < adaptK < 0.5/ximax the map folds columns over each
// other and the grid has elements turned inside out.
void RequireGradingKeepsColumnOrder(const InpReader& in, const Model& m) {
  const double ximax = 1.0 + 2.0 * m.fineFrac / (m.nxFine - 1);
  const double upper = 0.5 / ximax;
  if (!(m.adaptK > -0.5 && m.adaptK < upper)) {
    in.Fail("adaptK = " + Show(m.adaptK) + ", expected a value between -0.5 and " + Show(upper) +
            " (the grading would fold the grid columns over each other)");
  }
}

// The driver's reload rule adds the depth change of stage i - 1 to every loading stage i at an
// odd place from the third on, taking stage i - 1 for the unloading that gave that depth back:
// it holds for stages that alternate loading (odd places) and unloading (even places), with
// stages without movement (dLoad 0) anywhere. A stage that breaks it would get another depth
// than it says (ten loading stages of 1.5 um in a row would end at 21 um instead of 15) and is
// refused: a loading stage at an odd place after a loading one, a loading stage at an even
// place after an unloading one (its reload would not make up the depth given back), and an
// unloading stage after an unloading one.
void RequireAlternatingStage(const InpReader& in, const Model& m, std::int32_t i,
                             const std::string& name) {
  if (i < 2) return;
  const double d = m.dLoad(i);
  const double before = m.dLoad(i - 1);
  std::string problem;
  if (d > 0.0 && i % 2 == 1 && before > 0.0) {
    problem = "a loading stage after loading stage " + std::to_string(i - 1) +
              ": at an odd place it is a reload, which also adds the change of the stage before";
  } else if (d > 0.0 && i % 2 == 0 && before < 0.0) {
    problem = "a reload after unloading stage " + std::to_string(i - 1) +
              " at an even place, where the depth the unloading gave back is not made up";
  } else if (d < 0.0 && before < 0.0) {
    problem = "an unloading stage after unloading stage " + std::to_string(i - 1);
  } else {
    return;
  }
  in.Fail(name + " = " + Show(d) + " mm: " + problem +
          "; the stages alternate loading (odd places) and unloading (even places), as the "
          "reload rule assumes");
}

void ReadStages(InpReader& in, Model& m) {
  const auto counts = in.ReadInts3("nLoad, nStep, kUnload");
  m.nLoad = counts[0];
  m.nStep = counts[1];
  m.kUnload = counts[2];
  // A run makes at least one step: a schedule without stages or steps would replace the files
  // of an earlier run by an empty log.
  if (m.nLoad < 1 || m.nLoad > kMaxLoad) {
    in.Fail("nLoad = " + std::to_string(m.nLoad) + ", expected 1 .. " + std::to_string(kMaxLoad) +
            " load stages (a run without a stage makes no step)");
  }
  if (m.nStep < 1) {
    in.Fail("nStep = " + std::to_string(m.nStep) +
            ", expected at least 1 (a run without steps makes no step)");
  }
  RequireAtLeast(in, "kUnload", m.kUnload, 0);
  // An unloading stage makes up to kUnload * nStep steps, counted in 32 bits.
  const std::int64_t unloadSteps = static_cast<std::int64_t>(m.kUnload) * m.nStep;
  if (unloadSteps > std::numeric_limits<std::int32_t>::max()) {
    in.Fail("kUnload * nStep = " + std::to_string(unloadSteps) +
            ", too many unloading steps for one stage");
  }
  for (std::int32_t i = 1; i <= m.nLoad; ++i) {
    const std::string name = "dLoad of load stage " + std::to_string(i);
    m.dLoad(i) = in.ReadReal(name);
    // A change of 0 is a stage without movement; the bound keeps the cone within the grid's
    // range of lengths.
    if (!(std::abs(m.dLoad(i)) < kMaxLength)) {
      in.Fail(name + " = " + Show(m.dLoad(i)) + " mm, expected a depth change below " +
              Show(kMaxLength) + " mm in magnitude");
    }
    // The first stage must load: an unloading stage or a standstill before anything is
    // loaded has no contact to act on.
    if (i == 1 && !(m.dLoad(i) > 0.0)) {
      in.Fail(name + " = " + Show(m.dLoad(i)) +
              " mm, expected a positive depth change: the first stage must load the specimen");
    }
    RequireAlternatingStage(in, m, i, name);
  }
}

// Radius of the contact of the indenter (half-angle alpha in radians, tip radius R mm) whose
// lowest point lies at the given depth below the undeformed surface: the sharp cone's
// depth tan(alpha); with a rounded tip, the sphere's sqrt(2 R depth - depth^2) down to the
// height R (1 - sin alpha) where it meets the cone face, and beyond that the face, whose
// extension meets the axis R (1/sin alpha - 1) below the tip: tan(alpha) (depth +
// R (1/sin alpha - 1)).
double ContactRadiusAtDepth(double alpha, double R, double depth) {
  if (!(R > 0.0)) return depth * std::tan(alpha);
  if (depth <= R * (1.0 - std::sin(alpha))) return std::sqrt(depth * (2.0 * R - depth));
  return std::tan(alpha) * (depth + R * (1.0 / std::sin(alpha) - 1.0));
}

// The deepest depth of the schedule stays within the specimen, and the contact radius it
// implies (that of the sharp or the rounded tip) within its width: beyond either the indenter
// leaves the grid.
void RequireIndenterWithinSpecimen(const InpReader& in, const Model& m) {
  const DeepestDepth deepest = DeepestLoadingDepth(m);
  const double thickness = m.nPeriod * (m.hLayer1 + m.hLayer2);
  const std::string reached = "the load stages reach a depth of " + Show(deepest.depth) +
                              " mm (load stage " + std::to_string(deepest.stage) + ")";
  if (!(deepest.depth < thickness)) {
    in.Fail(reached + ", expected less than the specimen thickness nPeriod (hLayer1 + hLayer2) = " +
            Show(thickness) + " mm");
  }
  const double radius = ContactRadiusAtDepth(m.alpha * kPi / 180.0, m.tipRadius, deepest.depth);
  if (!(radius < m.Width)) {
    const std::string shape = m.tipRadius > 0.0
                                  ? "of the tip rounded to " + Show(m.tipRadius) + " mm"
                                  : "depth tan(alpha)";
    in.Fail(reached + ", whose contact radius " + shape + " = " + Show(radius) +
            " mm is not below Width = " + Show(m.Width) + " mm");
  }
}

}  // namespace

void DataIni(Model& model, const std::filesystem::path& path) {
  model.pi = kPi;
  InpReader in(path);
  for (int i = 0; i < 3; ++i) in.SkipComment();
  ReadGrid(in, model);
  in.SkipComment();
  model.adaptK = in.ReadReal("adaptK");
  RequireGradingKeepsColumnOrder(in, model);
  in.SkipComment();
  ReadAlpha(in, model);
  for (int i = 0; i < 3; ++i) in.SkipComment();
  ReadMaterial(in, model.mat(1), 1);
  in.SkipComment();
  ReadMaterial(in, model.mat(2), 2);
  // A stage file replaces the stage lines, which are then not read.
  if (model.inpStages) {
    for (int i = 0; i < 2; ++i) in.SkipComment();
    ReadStages(in, model);
    RequireIndenterWithinSpecimen(in, model);
  }

  model.dH = 0.0;
  model.alpha = model.alpha * 2.0 * model.pi / 360.0;
  model.dLoadEff.v.fill(0.0);
}

}  // namespace kestriva
