#pragma once
// The relative residual of a solution, formed from the element matrices and right-hand sides
// that the element routine gives (one more pass over the elements): the same measure for every
// back end, whatever it assembled or kept.

#include <cstdint>
#include <span>

#include "progon/progon.h"

namespace progon {

// max_i |(K x - f)_i| / max_i |f_i| over the equations, with K and f summed from the element
// contributions (max_i |(K x)_i| where f is zero). A backward-stable solve leaves a few units
// of its rounding; a solution that misses its right-hand side by more has lost it to a nearly
// singular system.
double RelativeResidual(const Problem& problem, const ElementRoutine& element, std::int32_t kform,
                        std::span<const double> x);

}  // namespace progon
