#include "plovar/analysis/thermal_line.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "common/fatal.h"
#include "plovar/analysis/contact_terms.h"
#include "plovar/analysis/iter_log.h"
#include "plovar/analysis/point_location.h"
#include "plovar/state/solver_state.h"

extern "C" void dgtsv_(const int* n, const int* nrhs, double* dl, double* d, double* du, double* b,
                       const int* ldb, int* info);

namespace plovar {

namespace {

constexpr int kPoints = 50;                     // points of the line, axis to outer radius
constexpr int kSegments = kPoints - 1;          // two-point elements between them
constexpr double kGauss = double(0.57735027f);  // 1/sqrt(3) as a single-precision constant
constexpr double kPlasticShare = double(0.9f);  // share of the plastic work turned into heat
constexpr double kLineUnits = 1000.0;           // mesh units per line unit
constexpr double kMega = 1.0e6;                 // W/m^2 per MPa m/s
constexpr double kStepBoundFactor = 20.0;       // bound on the steps, times the regular count

using LineArray = std::array<double, kPoints>;

// The material points of the line, in line units; index j-1 holds point j.
struct Line {
  LineArray R{}, Z{}, T{}, S{};
};

// Thermal properties of material 1 at a temperature: density times heat capacity, and the
// conductivity.
struct Properties {
  double rhoC = 0.0;
  double kappa = 0.0;
};

Properties PropertiesAt(const Material& m, double tau) {
  const double rho = m.tp(1) + m.tp(4) * tau;
  const double c = m.tp(2) + m.tp(5) * tau;
  return {rho * c, m.tp(3) + m.tp(6) * tau};
}

// Velocity, rate and flow stress of the mesh where line point j stands.
PointValues Sample(const SolverState& s, const PointLocator& where, const Line& line,
                   std::size_t j) {
  const double px = kLineUnits * line.R[j];
  const double py = kLineUnits * line.Z[j];
  return InterpPoint(MeshOf(s), FieldsOf(s), where.Find(px, py), px, py);
}

// The tridiagonal system of one time step.
struct LineSystem {
  LineArray sub{}, diag{}, sup{}, rhs{};
};

// Adds the two-point segment element between points a and b (0-based) for the time step dt.
// Mass, conduction and source are integrated at the two Gauss points; the surface exchange and
// the friction heat of the outer segment are added at each of them. Every term carries the
// same factor 2 over its integral (Jacobian len/2 against weights summing to 2, the surface
// terms twice): storage 2 rho c len rg w/dt, conduction 2 rg kappa w/len, so the line solves
// rho c dT/dt = (1/r) d/dr (kappa r dT/dr) + q with the material's full conductivity. The
// surface terms act on the bar's surface where the line's outer point stands (radius rout):
// the exchange with the surroundings, and in the tool-contact zone the exchange with the tool
// and the whole heat of the friction the flow feels there (ToolFrictionHeat); what of it goes
// into the tool leaves through the exchange.
void AddSegment(const SolverState& s, std::span<const ToolHeat> toolHeat, const Line& line,
                std::size_t a, std::size_t b, double dt, LineSystem& sys) {
  const double len = line.R[b] - line.R[a];
  const Properties p = PropertiesAt(s.mat(1), (line.T[a] + line.T[b]) / 2.0);
  const double qv = (line.S[a] + line.S[b]) / 2.0;
  const double rout = line.R[b];
  double hb = 0.0;
  double qf = 0.0;
  if (b == kPoints - 1) {
    hb = s.th2;
    const double zMesh = kLineUnits * line.Z[a];
    if (s.th5 <= zMesh && zMesh <= s.th6) {
      hb = s.th1;
      qf = kMega * ToolHeatAt(toolHeat, kLineUnits * line.Z[b]);
    }
  }
  double k11 = 0.0, k12 = 0.0, k22 = 0.0, f1 = 0.0, f2 = 0.0;
  for (const double xi : {-kGauss, kGauss}) {
    const double n1 = (1.0 - xi) / 2.0;
    const double n2 = (1.0 + xi) / 2.0;
    const double w = 1.0;
    const double rg = n1 * line.R[a] + n2 * line.R[b];
    const double tg = n1 * line.T[a] + n2 * line.T[b];
    const double m = 2.0 * p.rhoC * len * rg * w / dt;
    const double c = 2.0 * rg * p.kappa * w / len;
    k11 += n1 * n1 * m + c;
    k12 += n1 * n2 * m - c;
    k22 += n2 * n2 * m + c + 2.0 * hb * rout;
    f1 += m * tg * n1 + 2.0 * qv * len * rg * w * n1;
    f2 += m * tg * n2 + 2.0 * qv * len * rg * w * n2 + 2.0 * hb * rout * s.th3 + 2.0 * rout * qf;
  }
  sys.diag[a] += k11;
  sys.diag[b] += k22;
  sys.sup[a] += k12;
  sys.sub[b] += k12;
  sys.rhs[a] += f1;
  sys.rhs[b] += f2;
}

// One implicit time step of the radial conduction on the line.
void ConductStep(const SolverState& s, std::span<const ToolHeat> toolHeat, Line& line,
                 double dt) {
  LineSystem sys;
  for (std::size_t i = 0; i < kSegments; ++i) AddSegment(s, toolHeat, line, i, i + 1, dt, sys);
  SolveTridiagonal(sys.sub, sys.diag, sys.sup, sys.rhs);
  line.T = sys.rhs;
}

// Carries every point one time step with the flow at its current place and refreshes its heat
// source and flow stress there. Returns the lowest axial position of the moved line.
double MoveLine(const SolverState& s, const PointLocator& where, Line& line, double dt) {
  double zmin = 1.0e10;
  for (std::size_t j = 0; j < kPoints; ++j) {
    const PointValues v = Sample(s, where, line, j);
    line.S[j] = v.eri * v.sigi * 1.0e9;
    line.R[j] = line.R[j] + v.u1 * dt;
    line.Z[j] = line.Z[j] + v.u2 * dt;
    if (line.Z[j] < zmin) zmin = line.Z[j];
  }
  return zmin;
}

// The line at the entry plane: the entry temperature everywhere, nine tenths of the plastic work
// as heat source.
Line EntryLine(const SolverState& s, const PointLocator& where, double h, double z0) {
  Line line;
  for (std::size_t j = 0; j < kPoints; ++j) {
    line.R[j] = static_cast<double>(j) * h;
    line.Z[j] = z0;
    const PointValues v = Sample(s, where, line, j);
    line.T[j] = s.th7;
    line.S[j] = v.sigi * kPlasticShare * v.eri * 1.0e9;
  }
  return line;
}

}  // namespace

void AssignNodes(SolverState& s, std::span<const double> r, std::span<const double> z,
                 std::span<const double> t, std::span<double> dmin) {
  if (z.empty()) return;
  // A node whose axial distance to the whole line already reaches its best distance cannot take
  // a point of this line (every squared distance is at least the rounded square of that axial
  // distance, rounding being monotone), so it is passed over.
  double zlo = kLineUnits * z[0], zhi = zlo;
  for (const double zj : z) {
    zlo = std::min(zlo, kLineUnits * zj);
    zhi = std::max(zhi, kLineUnits * zj);
  }
  for (std::int32_t p = 1; p <= s.nnod; ++p) {
    double& best = dmin[static_cast<std::size_t>(p - 1)];
    const double zp = s.coord(2, p);
    const double gap = zp < zlo ? zp - zlo : (zp > zhi ? zp - zhi : 0.0);
    if (gap * gap >= best) continue;
    for (std::size_t j = 0; j < z.size(); ++j) {
      const double dz = zp - kLineUnits * z[j];
      const double dr = s.coord(1, p) - kLineUnits * r[j];
      const double d2 = dz * dz + dr * dr;
      if (d2 < best) {
        best = d2;
        s.temp(p) = t[j];
      }
    }
  }
}

double ThermalStepCount(double tp, double dt0) {
  double k = tp / dt0;
  if (k > 1000.0) k = 1000.0;
  if (k < 200.0) k = 100.0;
  return k;
}

void SolveTridiagonal(std::span<double> sub, std::span<double> diag, std::span<double> sup,
                      std::span<double> rhs) {
  const int n = static_cast<int>(diag.size());
  if (n < 1) return;
  const int nrhs = 1;
  int info = 0;
  dgtsv_(&n, &nrhs, sub.data() + 1, diag.data(), sup.data(), rhs.data(), &n, &info);
  if (info > 0) {
    common::fatalStop("ThermalLine: zero pivot in row " + std::to_string(info) +
                      " of the tridiagonal temperature system");
  }
  if (info < 0) {
    common::fatalStop("ThermalLine: invalid argument " + std::to_string(-info) +
                      " to the tridiagonal solver");
  }
}

ThermalLineRun ThermalLine(SolverState& s, ThermalBox box) {
  ThermalLineRun run;
  box.x1min /= kLineUnits;
  box.x1max /= kLineUnits;
  box.x2min /= kLineUnits;
  box.x2max /= kLineUnits;
  const Material& m = s.mat(1);
  const double a = m.tp(3) / (m.tp(2) * m.tp(1));
  const double h = (box.x1max - box.x1min) / kSegments;
  // Without flow the line never moves, without width it has no segments, without height it
  // has no passage, and without elements there is nothing to carry it: the temperatures stay
  // as they are.
  if (!(s.vmax > 0.0) || !(h > 0.0) || !(box.x2max > box.x2min) || s.nel < 1) return run;

  const double dt0 = 2.0 * h * h / a;
  const double tp = (box.x2max - box.x2min) / s.vmax;
  const double k = ThermalStepCount(tp, dt0);
  run.dt = tp / k;
  if (!(run.dt > 0.0) || !std::isfinite(run.dt)) {
    // Only thermal properties without heat capacity and without conduction get here (a = 0/0);
    // their system would be all zero.
    common::fatalStop(
        "ThermalLine: the thermal properties of material 1 in solver.tmp give no "
        "time step (tp = " +
        std::to_string(m.tp(1)) + " " + std::to_string(m.tp(2)) + " " + std::to_string(m.tp(3)) +
        ")");
  }
  run.stepLimit = static_cast<std::int32_t>(std::ceil(kStepBoundFactor * k));

  const PointLocator where(MeshOf(s));
  const std::vector<ToolHeat> toolHeat = ToolFrictionHeat(s);
  Line line = EntryLine(s, where, h, box.x2min);
  std::vector<double> dmin(static_cast<std::size_t>(s.nnod), 1.0e10);
  while (run.steps < run.stepLimit) {
    ++run.steps;
    ConductStep(s, toolHeat, line, run.dt);
    AssignNodes(s, line.R, line.Z, line.T, dmin);
    if (MoveLine(s, where, line, run.dt) > box.x2max) {
      run.left = true;
      break;
    }
  }
  return run;
}

ThermalBox ThermalMeshBox(const SolverState& s) {
  ThermalBox b{1.0e10, -1.0e10, 1.0e10, -1.0e10};
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double x1 = s.coord(1, i);
    const double x2 = s.coord(2, i);
    if (x1 < b.x1min) b.x1min = x1;
    if (x1 > b.x1max) b.x1max = x1;
    if (x2 < b.x2min) b.x2min = x2;
    if (x2 > b.x2max) b.x2max = x2;
  }
  return b;
}

void ThermalStep(SolverState& s) {
  const ThermalLineRun run = ThermalLine(s, ThermalMeshBox(s));
  if (run.stepLimit == 0) {
    TraceNote(s,
              "ThermalLine: no flow, mesh width or element to carry the line, temperatures kept");
  } else if (!run.left) {
    TraceNote(s, "ThermalLine: line stopped after " + std::to_string(run.steps) +
                     " steps before leaving the mesh");
  }
}

}  // namespace plovar
