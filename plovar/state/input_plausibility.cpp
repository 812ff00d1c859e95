#include "plovar/state/input_plausibility.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "common/fatal.h"
#include "common/fixed_format.h"
#include "plovar/state/material.h"

namespace plovar {

namespace {

std::string Show(double value) { return common::formatG(value, 6); }

[[noreturn]] void Refuse(const std::string& what) {
  common::fatalStop("Error in solver.tmp: " + what);
}

// A closed range of an argument of the flow-stress laws.
struct Range {
  double lo = 0.0;
  double hi = 0.0;
  // Both ends and the geometric (or, through 0, arithmetic) middle.
  std::array<double, 3> Points() const {
    const double mid = lo > 0.0 ? std::sqrt(lo * hi) : 0.5 * (lo + hi);
    return {lo, mid, hi};
  }
  std::string Text() const { return Show(lo) + " .. " + Show(hi); }
};

// The ranges the material update evaluates the laws over in this call, with the limits the laws
// apply to their arguments: rates from the lower rate limit (vmax 0.0005 for the second record,
// the lower one) to 100; strains from the smallest node strain to the largest plus the increment
// of the largest rate; the node temperatures.
struct CallRanges {
  Range strain;
  Range rate;
  Range temp;
};

// Smallest and largest entry of a node array (`none` for both when it is empty).
Range SpanOfArray(const Array1<double>& a, double none) {
  if (a.empty()) return Range{none, none};
  const auto [lo, hi] = std::minmax_element(a.span().begin(), a.span().end());
  return Range{*lo, *hi};
}

CallRanges RangesOf(const SolverState& s) {
  const Range epi = SpanOfArray(s.epi, 0.0);
  const Range temp = SpanOfArray(s.temp, 20.0);
  const double strainMax = epi.hi + std::max(s.dtgrn, 0.0) * 100.0;
  const double strainMin = double(0.001f);
  CallRanges r;
  r.rate = Range{std::min(s.vmax * double(0.0005f), 100.0), 100.0};
  r.strain = Range{std::clamp(epi.lo, strainMin, 20.0), std::clamp(strainMax, strainMin, 20.0)};
  r.temp = Range{std::clamp(temp.lo, 10.0, 1600.0), std::clamp(temp.hi, 10.0, 1600.0)};
  return r;
}

// Records that at least one element uses.
std::vector<std::int32_t> RecordsInUse(const SolverState& s) {
  bool used[2] = {false, false};
  for (std::int32_t e = 1; e <= s.nel; ++e) used[ElementMaterialRecord(s, e) - 1] = true;
  std::vector<std::int32_t> records;
  for (std::int32_t k = 1; k <= 2; ++k) {
    if (used[k - 1]) records.push_back(k);
  }
  return records;
}

std::string Coefficients(const Material& m) {
  std::string text;
  for (std::int32_t k = 1; k <= 7; ++k) text += (k > 1 ? ", " : "") + Show(m.cf(k));
  return text;
}

// Lowest and highest flow stress of record k over the ranges (NaN when a value is not a number),
// with the point of the first value outside the allowed range.
struct FlowStressSpan {
  double lo = 0.0;
  double hi = 0.0;
  bool bad = false;
  double badValue = 0.0;
  std::array<double, 3> badPoint{};  // strain, rate, temperature
};

FlowStressSpan SpanOf(const Material& m, const CallRanges& r) {
  FlowStressSpan span;
  bool first = true;
  for (const double strain : r.strain.Points()) {
    for (const double rate : r.rate.Points()) {
      for (const double temp : r.temp.Points()) {
        const double sigma = LawFlowStress(rate, strain, temp, m.law, m.cf.v, 0.0);
        if (first || sigma < span.lo) span.lo = sigma;
        if (first || sigma > span.hi) span.hi = sigma;
        first = false;
        const bool inside = sigma >= kMinFlowStress && sigma <= kMaxFlowStress;
        if (!inside && !span.bad) {
          span.bad = true;
          span.badValue = sigma;
          span.badPoint = {strain, rate, temp};
        }
      }
    }
  }
  return span;
}

void CheckFriction(const SolverState& s) {
  if (!(s.fric >= kMinFriction && s.fric <= kMaxFriction)) {
    Refuse("fric = " + Show(s.fric) + " is outside " + Show(kMinFriction) + " .. " +
           Show(kMaxFriction) +
           ": the friction law fric sigi (1 - exp(-0.722 s11/sigi)) gives fric times the shear "
           "flow stress at most, so 0 is a frictionless tool and 1 sticking friction");
  }
}

void CheckInitialStrains(const SolverState& s) {
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    if (!(s.epi(i) <= kMaxInitialStrain)) {
      Refuse("node " + std::to_string(i) + " has the effective strain " + Show(s.epi(i)) +
             " (from ep11, ep22, ep12, ep33), expected at most " + Show(kMaxInitialStrain) +
             " for the strain of a forming history");
    }
  }
}

void CheckFlowStresses(const SolverState& s) {
  const CallRanges r = RangesOf(s);
  for (const std::int32_t k : RecordsInUse(s)) {
    const Material& m = s.mat(k);
    const FlowStressSpan span = SpanOf(m, r);
    if (!span.bad) continue;
    Refuse("material record " + std::to_string(k) + " (law " + std::to_string(m.law) +
           ", cf = " + Coefficients(m) + ") gives the flow stress " + Show(span.badValue) +
           " MPa at strain " + Show(span.badPoint[0]) + ", rate " + Show(span.badPoint[1]) +
           " 1/s, temperature " + Show(span.badPoint[2]) + ": expected a positive, finite flow "
           "stress of " + Show(kMinFlowStress) + " .. " + Show(kMaxFlowStress) +
           " MPa over the call's strains " + r.strain.Text() + ", rates " + r.rate.Text() +
           " 1/s and temperatures " + r.temp.Text());
  }
}

}  // namespace

void CheckPlausibleInput(const SolverState& s) {
  CheckFriction(s);
  CheckInitialStrains(s);
  CheckFlowStresses(s);
}

std::string LikelyPivotCauses(const SolverState& s) {
  const CallRanges r = RangesOf(s);
  std::string text = "fric = " + Show(s.fric);
  for (const std::int32_t k : RecordsInUse(s)) {
    const FlowStressSpan span = SpanOf(s.mat(k), r);
    text += ", flow stress of material record " + std::to_string(k) + " " + Show(span.lo) +
            " .. " + Show(span.hi) + " MPa (law " + std::to_string(s.mat(k).law) + ")";
  }
  return text;
}

}  // namespace plovar
