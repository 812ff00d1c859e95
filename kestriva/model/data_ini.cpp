#include "kestriva/model/data_ini.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <string_view>

#include "common/physical_memory.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/inp_reader.h"

namespace kestriva {

namespace {

std::string Show(double value) {
  std::ostringstream out;
  out.precision(15);
  out << value;
  return out.str();
}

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

// A derived modulus must be a finite number for the stiffness to be one.
void RequireFiniteModulus(const InpReader& in, std::string_view name, double value,
                          std::string_view formula) {
  if (!std::isfinite(value)) {
    in.Fail(std::string(name) + " = " + std::string(formula) + " = " + Show(value) +
            ", expected a finite modulus");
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

// Lines nu, eps1, sig1, eps2, sig2 of material m, then the derived moduli.
void ReadMaterial(InpReader& in, Material& mat, std::int32_t number) {
  const std::string prefix = "material " + std::to_string(number) + " ";
  mat.nu = in.ReadReal(prefix + "nu");
  // The stiffness divides by 1 - 2 nu and 1 + nu.
  if (!(mat.nu > -1.0 && mat.nu < 0.5)) {
    in.Fail(prefix + "nu = " + Show(mat.nu) + ", expected a Poisson's ratio between -1 and 0.5");
  }
  mat.eps1 = in.ReadReal(prefix + "eps1");
  RequirePositiveNormal(in, prefix + "eps1", mat.eps1, "yield strain");
  mat.sig1 = in.ReadReal(prefix + "sig1");
  RequirePositiveNormal(in, prefix + "sig1", mat.sig1, "yield stress");
  mat.eps2 = in.ReadReal(prefix + "eps2");
  if (!(mat.eps2 > mat.eps1)) {
    in.Fail(prefix + "eps2 = " + Show(mat.eps2) +
            ", expected a strain above eps1 = " + Show(mat.eps1));
  }
  mat.sig2 = in.ReadReal(prefix + "sig2");
  // The hardening line may have any slope, but both moduli must be numbers.
  mat.E = mat.sig1 / mat.eps1;
  mat.Et = (mat.sig2 - mat.sig1) / (mat.eps2 - mat.eps1);
  RequirePositiveNormal(in, prefix + "E = sig1/eps1", mat.E, "modulus");
  RequireFiniteModulus(in, prefix + "Et", mat.Et, "(sig2 - sig1)/(eps2 - eps1)");
}

// The cone half-angle between the face and the axis: 0 is a needle, 90 a flat punch.
void ReadAlpha(InpReader& in, Model& m) {
  m.alpha = in.ReadReal("alpha, degrees");
  if (!(m.alpha > 0.0 && m.alpha < 90.0)) {
    in.Fail("alpha = " + Show(m.alpha) +
            " degrees, expected a cone half-angle strictly between 0 and 90 degrees");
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

void ReadStages(InpReader& in, Model& m) {
  const auto counts = in.ReadInts3("nLoad, nStep, kUnload");
  m.nLoad = counts[0];
  m.nStep = counts[1];
  m.kUnload = counts[2];
  if (m.nLoad < 0 || m.nLoad > kMaxLoad) {
    in.Fail("nLoad = " + std::to_string(m.nLoad) + ", expected 0 .. " + std::to_string(kMaxLoad) +
            " load stages");
  }
  RequireAtLeast(in, "nStep", m.nStep, 0);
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
  for (int i = 0; i < 2; ++i) in.SkipComment();
  ReadStages(in, model);

  model.dH = 0.0;
  model.alpha = model.alpha * 2.0 * model.pi / 360.0;
  model.dLoadEff.v.fill(0.0);
}

}  // namespace kestriva
