#include "plovar/analysis/iter_log.h"

#include <cmath>

#include "common/fatal.h"
#include "common/fixed_format.h"

namespace plovar {

namespace {

// Ew.d of a criterion, or "undefined" in the same width.
std::string CriterionField(double value) {
  constexpr int kWidth = 12;
  if (std::isnan(value)) return std::string(kWidth - 9, ' ') + "undefined";
  return common::formatE(value, kWidth, 5);
}

}  // namespace

std::string IterLogName(std::int32_t islot) {
  if (islot >= 0 && islot <= 19) return "solver_" + std::to_string(islot + 1) + ".log";
  return "solver.log";
}

std::string IterLogHeader() {
  return " iter       Krit_Gs        Krit_V        Krit_Def       Krit_t ";
}

std::string IterLogLine(std::int32_t iter, double kritGs, double kritV, double kritDef,
                        double kritT) {
  std::string line = " " + common::formatI(iter, 5);
  for (const double k : {kritGs, kritV, kritDef, kritT}) line += " " + CriterionField(k);
  return line;
}

std::string IterLogClosing() { return " solve >> " + std::string(53, '*'); }

std::ofstream OpenIterLog(std::int32_t islot) {
  const std::string name = IterLogName(islot);
  std::ofstream log(name, std::ios::out | std::ios::trunc);
  if (!log) common::fatalStop("Cannot open the iteration log " + name);
  WriteIterLog(log, IterLogHeader());
  return log;
}

void WriteIterLog(std::ofstream& log, const std::string& line) {
  log << line << '\n';
  log.flush();
  if (!log) common::fatalStop("Cannot write the iteration log");
}

}  // namespace plovar
