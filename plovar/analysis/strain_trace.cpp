#include "plovar/analysis/strain_trace.h"

namespace plovar {

void StrainTrace(SolverState&) {}

}  // namespace plovar
