#include "plovar/analysis/iteration.h"

#include <cmath>
#include <new>
#include <vector>

#include "common/fatal.h"
#include "plovar/analysis/contact_terms.h"
#include "plovar/analysis/flow_element.h"
#include "plovar/analysis/iter_log.h"
#include "plovar/analysis/material_update.h"
#include "plovar/analysis/node_fields.h"
#include "plovar/analysis/strain_trace.h"
#include "plovar/analysis/thermal_line.h"
#include "plovar/state/flow_measures.h"
#include "plovar/state/solver_state.h"
#include "progon/backend.h"

namespace plovar {

namespace {

constexpr std::int32_t kItmaxFull = 80;
constexpr std::int32_t kItmaxOverride = 14;
constexpr std::int32_t kUpdateFirst = 15;  // window of the strain and temperature updates
constexpr std::int32_t kUpdateLast = 25;
constexpr double kTolGs = double(0.001f);
constexpr double kTolV = double(0.0005f);
constexpr double kTolDef = double(0.001f);
constexpr double kTolT = double(0.001f);
// Share of the change of the solution that the velocities take from the second iteration on.
// The viscosity of a rate-independent material follows the rate of the last iterate inversely,
// so where the rate is free in size (the shear at the corners of a die) direct iteration swings
// the rate up and down from one iteration to the next without decaying; taking 0.7 of each
// change damps that swing (to -0.4 of itself per iteration) and slows a monotone approach
// little. The first iteration replaces the host's start field outright.
constexpr double kRelaxation = 0.7;

void AllocateUnknowns(SolverState& s) {
  try {
    s.vpValueSlv.assign(s.neq, 0.0);
  } catch (const std::bad_alloc&) {
    common::fatalStop("error in allocate vpValueSlv");
  }
}

void SetUp(SolverState& s) {
  s.itmax = s.kmode == 0 ? kItmaxOverride : kItmaxFull;
  s.nnel = 6;
  s.ncel = 3;
  s.ndfel = 15;
  s.neq = 2 * s.nnod + s.ncorn;
}

void StartIterate(SolverState& s) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    s.vpValueSlv(i) = s.vel(1, i);
    s.vpValueSlv(s.nnod + i) = s.vel(2, i);
    s.visc(i) = 1.0;
  }
  s.kcont = true;
  s.Krit_Gs = 0.0;
  s.Krit_Def = 1.0;
  s.Krit_t = 1.0;
  s.iter = 0;
}

// Whether this iteration recomputes strain and temperatures: from iteration 15 on, when no
// node is slower than a quarter of the reference speed; up to iteration 25 always, after it
// while the strain or thermal criterion of the last update is still at or above its threshold.
// The first update hardens the material by the strain of the flow, and the flow then settles
// anew; an update window closed while it does would leave the strain of an unsettled flow,
// frozen with its criterion. The updates go on until the strain and the temperatures have
// settled with the flow.
bool StrainUpdateDue(const SolverState& s) {
  if (s.iter < kUpdateFirst || !(s.vmax0 / 4.0 <= s.vnmin)) return false;
  return s.iter <= kUpdateLast || s.Krit_Def >= kTolDef || s.Krit_t >= kTolT;
}

// Strain and temperature updates of the full step, each measured by the relative change of
// its largest nodal value.
void StrainAndTemperature(SolverState& s) {
  if (s.kmode == 0) {
    s.Krit_Def = 0.0;
    s.Krit_t = 0.0;
    return;
  }
  if (!s.kupd) return;
  const double e0 = MaxStrain(s);
  StrainTrace(s);
  s.Krit_Def = RelativeChange(e0, MaxStrain(s));
  const double t0 = MaxTemp(s);
  ThermalStep(s);
  s.Krit_t = RelativeChange(t0, MaxTemp(s));
}

// A criterion at or above its threshold (an undefined criterion is neither).
bool Above(const SolverState& s) {
  return s.Krit_Def >= kTolDef || s.Krit_Gs >= kTolGs || s.Krit_V >= kTolV || s.Krit_t >= kTolT;
}

// Another iteration follows while a criterion is at or above its threshold (an undefined
// criterion keeps nothing running) and the limit is not passed.
bool Continue(const SolverState& s) { return Above(s) && s.iter <= s.itmax; }

// The criteria at or above their thresholds, in the order of the log columns. The strain and
// thermal criteria carry the iteration of their last update (0: none ran; under the override
// they are 0 and never missed).
std::vector<CriterionMiss> Missed(const SolverState& s, std::int32_t lastUpdate) {
  const CriterionMiss all[] = {
      {"Krit_Gs", s.Krit_Gs, kTolGs, CriterionMiss::kEveryIteration},
      {"Krit_V", s.Krit_V, kTolV, CriterionMiss::kEveryIteration},
      {"Krit_Def", s.Krit_Def, kTolDef, lastUpdate},
      {"Krit_t", s.Krit_t, kTolT, lastUpdate},
  };
  std::vector<CriterionMiss> missed;
  for (const CriterionMiss& m : all) {
    if (m.value >= m.threshold) missed.push_back(m);
  }
  return missed;
}

// The status lines a host looks for, before the closing line. The flow has settled when
// Krit_Gs and Krit_V are below their thresholds (an undefined one counts as below, as in the
// loop's own test), whatever the strain and thermal criteria frozen after their window say.
void WriteStatus(SolverState& s, IterLog& log, std::int32_t lastUpdate) {
  if (Above(s)) {
    const bool flowSettled = !(s.Krit_Gs >= kTolGs) && !(s.Krit_V >= kTolV);
    WriteIterLog(log, IterLogUnconverged(s.iter, flowSettled, Missed(s, lastUpdate)));
  }
  if (s.traceCut > 0) WriteIterLog(log, IterLogTraceCut(s.traceCut, s.ncorn));
}

void Iteration(SolverState& s, IterLog& log) {
  ++s.iter;
  ContactSpeed(s);
  MaterialUpdate(s, s.nnod);
  FlowSolve(s);
  s.Krit_V = VelocityUpdate(s, s.iter > 1 ? kRelaxation : 1.0);
  s.vnmin = SpeedRange(s).vmin;
  s.kupd = StrainUpdateDue(s);
  StrainAndTemperature(s);
  WriteIterLog(log, IterLogLine(s.iter, s.Krit_Gs, s.Krit_V, s.Krit_Def, s.Krit_t));
  s.kcont = Continue(s);
  MeanStressUpdate(s);
}

}  // namespace

void IterSolver(SolverState& s) {
  CheckFlowMesh(s);
  SetUp(s);
  IterLog log = OpenIterLog(s.islot);
  s.log = &log.text;
  if (s.sparse) WriteIterLog(log, IterLogSolver());
  AllocateUnknowns(s);
  StartIterate(s);
  std::int32_t lastUpdate = 0;  // iteration of the last strain and thermal update
  s.updates = 0;
  while (s.kcont) {
    Iteration(s, log);
    if (s.kmode != 0 && s.kupd) {
      lastUpdate = s.iter;
      ++s.updates;
    }
  }
  s.vpValueSlv.clear();
  WriteStatus(s, log, lastUpdate);
  WriteIterLog(log, IterLogClosing(), common::Flush::kDisk);
  s.log = nullptr;
}

void FlowSolve(SolverState& s) {
  progon::Problem problem;
  problem.nnod = s.nnod;
  problem.nel = s.nel;
  problem.nnel = s.nnel;
  problem.ncel = s.ncel;
  problem.ncorn = s.ncorn;
  problem.elnod = s.elnod.span();
  problem.vpValueSlv = s.vpValueSlv.span();
  const SolverState& state = s;
  progon::SolveWith(
      problem,
      [&state](std::int32_t e, std::span<double> est, std::span<double> r, std::int32_t ncn) {
        ElemMatrixVP(state, e, est, r, ncn);
      },
      s.kform, s.sparse.get());
}

double RelativeChange(double a, double b) {
  const double m = a < b ? b : a;
  return std::abs(a - b) / m;
}

double VelocityUpdate(SolverState& s, double relax) {
  double kritV = 0.0;
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double a = NodeSpeed(s, i);
    const double u0 = s.vel(1, i);
    const double v0 = s.vel(2, i);
    s.vel(1, i) = s.vpValueSlv(i);
    s.vel(2, i) = s.vpValueSlv(s.nnod + i);
    const double b = NodeSpeed(s, i);
    s.vel(1, i) = u0 + relax * (s.vel(1, i) - u0);
    s.vel(2, i) = v0 + relax * (s.vel(2, i) - v0);
    if (a == 0.0 && b == 0.0) continue;
    const double r = RelativeChange(a, b);
    if (r >= kritV) kritV = r;
  }
  return kritV;
}

}  // namespace plovar
