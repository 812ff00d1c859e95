#include "plovar/analysis/thermal_step.h"

namespace plovar {

void ThermalStep(SolverState&) {}

}  // namespace plovar
