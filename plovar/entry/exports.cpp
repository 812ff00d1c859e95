/*
 * C entry points that check the pointers they use and forward to the C++ routines, turning the
 * host's addresses into values.
 */
#include "plovar/entry/plovar.h"

#include <algorithm>
#include <array>

#include "common/fatal.h"
#include "plovar/entry/entry.h"
#include "plovar/state/material.h"

extern "C" {

std::int32_t PLOVAR_CALL PLOVAR(const std::int32_t* slot) {
  if (slot == nullptr) common::fatalStop("PLOVAR: the log slot argument is a null pointer");
  plovar::RunPlovar(*slot);
  return 0;
}

std::int32_t PLOVAR_CALL PLOVARGRN(const std::int32_t* /*slot*/) {
  plovar::RunPlovarGrn();
  return 0;
}

// *sigma is an input too: its old value is passed to FlowStress.
std::int32_t PLOVAR_CALL PLOVARFLOW(const std::int32_t* law, const double* cf, const double* rate,
                                    const double* strain, const double* temp, double* sigma) {
  if (law == nullptr || cf == nullptr || rate == nullptr || strain == nullptr ||
      temp == nullptr || sigma == nullptr) {
    common::fatalStop("PLOVARFLOW: an argument is a null pointer");
  }
  // Tested before cf is read or *sigma written, so a law without a formula leaves *sigma
  // untouched.
  if (!plovar::HasFlowStressFormula(*law)) return 0;
  std::array<double, 7> coefficients{};
  // Always reads seven values, so cf must hold that many whatever the law.
  std::copy_n(cf, coefficients.size(), coefficients.begin());
  *sigma = plovar::FlowStress(*rate, *strain, *temp, *law, coefficients, *sigma);
  return 1;
}
}
