#pragma once
// What the solve routines of a step tell the one who runs them. The analysis knows nothing of
// where the report goes: the run driver hands it an implementation that prints the progress
// lines on the console.

#include <cstdint>

namespace kestriva {

class SolverReport {
 public:
  virtual ~SolverReport() = default;
  // A linear solve of the secant-modulus iteration of a loading step has ended: its number
  // (from 1) and the two criteria after it.
  virtual void Iteration(std::int32_t it, double Krit_Gs, double Krit_U) = 0;
  // The elastic solve of an unloading step has ended.
  virtual void ElasticSolveDone() = 0;
};

}  // namespace kestriva
