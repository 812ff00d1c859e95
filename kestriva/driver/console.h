#pragma once
// Console progress messages of the run. A free-format line starts with one blank, followed by
// the text and its values separated by blanks.

#include <cstdint>
#include <string>
#include <string_view>

#include "kestriva/analysis/solver_report.h"

namespace kestriva {

// Free-format rendering of one console value.
std::string FreeFormat(std::string_view text);
std::string FreeFormat(std::int32_t value);
std::string FreeFormat(double value);

// Writes one line to standard output.
void ConsoleLine(std::string_view line);

// " text v1 v2 ...": the free-format line of a message and its values.
template <typename... Values>
std::string FreeLine(std::string_view text, const Values&... values) {
  std::string line = " ";
  line += text;
  ((line += ' ', line += FreeFormat(values)), ...);
  return line;
}

// Prints the free-format line of a message and its values, e.g. Say("nodes =", nn).
template <typename... Values>
void Say(std::string_view text, const Values&... values) {
  ConsoleLine(FreeLine(text, values...));
}

// The step result line: "P=" E13.6 "  Ssr=" F10.2 "  F=" E12.6.
std::string StepResultLine(double P, double Ssr, double F);

// The iteration line of Solver: "solver>> " I3 "  Krit_Gs=" E12.5 "  Krit_U=" E12.5.
std::string SolverIterationLine(std::int32_t it, double Krit_Gs, double Krit_U);

// The solve reports on the console: the iteration line of every solve of a loading step, and
// "solverEL>>OK" after the elastic solve of an unloading step.
class ConsoleSolverReport final : public SolverReport {
 public:
  void Iteration(std::int32_t it, double Krit_Gs, double Krit_U) override;
  void ElasticSolveDone() override;
};

}  // namespace kestriva
