#pragma once
// The two call sequences behind the exported routines. Each call builds its own SolverState;
// only the scalars of SurvivingState are kept between calls in the process.

#include <cstdint>

namespace plovar {

// Full forming step; the log goes to the file chosen by slot.
void RunPlovar(std::int32_t slot);

// Contact-override variant: shorter loop, no strain, temperature or force update, log slot 0.
void RunPlovarGrn();

}  // namespace plovar
