/*
 * Evaluates the flow stress of a material law and picks the material record of an element.
 * FlowStress wraps LawFlowStress and adds only the lower bound, so both limit their arguments
 * alike. No state is kept here: the caller passes in the previous stress, which comes back when
 * the law code has no formula.
 */
#include "plovar/state/material.h"

#include <cmath>
#include <cstdlib>

#include "plovar/state/node_codes.h"
#include "plovar/state/solver_state.h"

namespace plovar {

namespace {

constexpr double kStrainMax = 20.0;
constexpr double kStrainMin = double(0.001f);
constexpr double kRateMax = 100.0;
constexpr double kTempMin = 10.0;
constexpr double kTempMax = 1600.0;
constexpr double kStressMin = double(0.00001f);

}  // namespace

double LawFlowStress(double rate, double strain, double temp, std::int32_t law,
                     const std::array<double, 7>& cf, double previous) {
  double e = strain;
  if (strain > kStrainMax) e = kStrainMax;
  if (strain < kStrainMin) e = kStrainMin;
  // The rate has no lower limit: at rate 0 with c7 > 0, kLawPowerProduct gives 0, which FlowStress
  // raises to 1e-5.
  if (rate > kRateMax) rate = kRateMax;
  if (temp < kTempMin) temp = kTempMin;
  if (temp > kTempMax) temp = kTempMax;

  // R scales both the strain going in and the stress coming out: with c1 = 300 and c4 = 0,
  // kLawSwift gives 300/1.732 = 173.2.
  const double R = std::sqrt(3.0);
  const auto& [c1, c2, c3, c4, c5, c6, c7] = cf;
  double sigma = previous;
  switch (law) {
    case kLawPowerProduct:
      // sigma = c1 [c2 exp(-c3 T)] [c4 (e/R)^c5] [c6 (1000 rate/R)^c7] / R
      sigma = c1 * (c2 * std::exp(-c3 * temp)) * (c4 * std::pow(e / R, c5)) *
              (c6 * std::pow(1000.0 * rate / R, c7)) / R;
      break;
    case kLawCubicStrain: {
      const double s = e / R;
      sigma = (c1 + c2 * s + c3 * s * s + c4 * s * s * s) / R;
      break;
    }
    case kLawSwift:
      sigma = c1 * std::pow(1.0 + c4 * e / R, c5) / R;
      break;
    case kLawVoce:
      sigma = (c1 + c4 * std::pow(1.0 - std::exp(-e / R), c5)) / R;
      break;
    case kLawFixedSteel:
      sigma = double(1775.35f) * std::pow(e, double(0.4001f)) *
              std::exp(-double(0.0007739f) * temp) / R;
      break;
    default:
      break;
  }
  return sigma;
}

double FlowStress(double rate, double strain, double temp, std::int32_t law,
                  const std::array<double, 7>& cf, double previous) {
  double sigma = LawFlowStress(rate, strain, temp, law, cf, previous);
  // The bound also covers a returned `previous`: 0 becomes 1e-5.
  if (sigma < kStressMin) sigma = kStressMin;
  return sigma;
}

bool HasFlowStressFormula(std::int32_t law) {
  for (std::int32_t known :
       {kLawPowerProduct, kLawCubicStrain, kLawSwift, kLawVoce, kLawFixedSteel}) {
    if (law == known) return true;
  }
  return false;
}

std::int32_t ElementMaterialRecord(const SolverState& s, std::int32_t e) {
  const auto second = [&](std::int32_t slot) {
    return NodeCodeOf(s.kode(std::abs(s.elnod(slot, e)))).dieMaterial;
  };
  // Codes 2 and 3 may mix: corners coded 2, 3, 2 give record 2, while 2, 3, 5 give record 1.
  return second(1) && second(2) && second(3) ? 2 : 1;
}

}  // namespace plovar
