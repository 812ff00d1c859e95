/*
 * Builds the console text of the run: FreeFormat and the line builders return strings, and
 * ConsoleLine is the one place here that writes them to standard output.
 */
#include "kestriva/driver/console.h"

#include <iostream>

#include "common/fixed_format.h"

namespace kestriva {

std::string FreeFormat(std::string_view text) { return std::string(text); }

std::string FreeFormat(std::int32_t value) { return std::to_string(value); }

std::string FreeFormat(double value) { return common::formatG(value, 15); }

// Does not flush; EndOfRun flushes std::cout itself before it waits for Enter.
void ConsoleLine(std::string_view line) { std::cout << line << '\n'; }

std::string StepResultLine(double P, double Ssr, double F) {
  return "P=" + common::formatE(P, 13, 6) + "  Ssr=" + common::formatF(Ssr, 10, 2) +
         "  F=" + common::formatE(F, 12, 6);
}

std::string SolverIterationLine(std::int32_t it, double Krit_Gs, double Krit_U) {
  return "solver>> " + common::formatI(it, 3) + "  Krit_Gs=" + common::formatE(Krit_Gs, 12, 5) +
         "  Krit_U=" + common::formatE(Krit_U, 12, 5);
}

void ConsoleSolverReport::Iteration(std::int32_t it, double Krit_Gs, double Krit_U) {
  ConsoleLine(SolverIterationLine(it, Krit_Gs, Krit_U));
}

// Say puts a blank in front, unlike the iteration line, which goes straight to ConsoleLine.
void ConsoleSolverReport::ElasticSolveDone() { Say("solverEL>>OK"); }

}  // namespace kestriva
