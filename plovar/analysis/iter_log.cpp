/*
 * Formats the lines of the iteration log and keeps the log file in step with them. OpenIterLog
 * picks the name from the slot and writes the header; each later WriteIterLog extends the buffer
 * in IterLog and replaces the file from it. The IterLog... formatters only return strings, so a
 * line reaches the file when the caller hands it to WriteIterLog.
 */
#include "plovar/analysis/iter_log.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "common/fatal.h"
#include "common/fixed_format.h"
#include "plovar/state/solver_state.h"

namespace plovar {

namespace {

// Ew.d of a criterion, or "undefined" in the same width.
std::string CriterionField(double value) {
  constexpr int kWidth = 12;
  // The word has 9 characters, so 3 blanks fill the field of 12 and the columns stay aligned.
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
  // The blank and the number take 6 characters and the four criteria 13 each, which gives 6 + 52 =
  // 58.
  std::string line = std::string(1, ' ').append(common::formatI(iter, 5));
  for (const double k : {kritGs, kritV, kritDef, kritT}) {
    line.append(1, ' ').append(CriterionField(k));
  }
  return line;
}

std::string IterLogSolver() { return " solver >> sparse (UMFPACK)"; }

std::string IterLogClosing() { return " solve >> " + std::string(53, '*'); }

namespace {

// A value of the status line in the form 1.23E-02.
std::string ShortE(double value) {
  if (std::isnan(value)) return "undefined";
  // The longest result, such as -1.23E-308, has 10 characters, so 32 leave ample room for the
  // terminator.
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.2E", value);
  return text.data();
}

std::string MissText(const CriterionMiss& m, std::int32_t iter) {
  std::string text = std::string(m.name) + " " + ShortE(m.value) + " >= " + ShortE(m.threshold);
  // For iter > 0 at most one of the three remarks applies: with iter 81, a lastUpdate of 25 gives
  // "frozen" and 81 gives "updated to the last iteration". kEveryIteration (-1) matches none, so
  // the flow criteria get no remark.
  if (m.lastUpdate == 0) text += " (never updated)";
  if (m.lastUpdate > 0 && m.lastUpdate < iter) {
    text += " (frozen since iteration " + std::to_string(m.lastUpdate) + ")";
  }
  if (m.lastUpdate == iter) text += " (updated to the last iteration)";
  return text;
}

}  // namespace

std::string IterLogUnconverged(std::int32_t iter, bool flowSettled,
                               std::span<const CriterionMiss> missed) {
  std::string line = " status >> unconverged: stopped after iteration " + std::to_string(iter) +
                     " with a criterion at or above its threshold; flow ";
  line += flowSettled ? "settled" : "unsettled";
  line += "; missed: ";
  for (std::size_t k = 0; k < missed.size(); ++k) {
    if (k > 0) line += ", ";
    line += MissText(missed[k], iter);
  }
  return line;
}

std::string IterLogTraceCut(std::int32_t cut, std::int32_t walks) {
  return " status >> trace cut: " + std::to_string(cut) + " of " + std::to_string(walks) +
         " upstream walks of the last strain trace cut off";
}

IterLog OpenIterLog(std::int32_t islot) {
  IterLog log;
  log.name = IterLogName(islot);
  WriteIterLog(log, IterLogHeader());
  return log;
}

void WriteIterLog(IterLog& log, const std::string& line, common::Flush flush) {
  // The buffer keeps all earlier lines, because the replacement below must carry the full text and
  // not just the new line.
  log.text << line << '\n';
  common::ReplaceFileOrStop(log.name, log.text.view(), common::ReadOnlyTarget::kReplace, flush,
                            "Cannot write the iteration log: ");
}

void TraceNote(const SolverState& s, std::string_view note) {
  // IterSolver points s.log at the buffer of its local log and resets it to null at the end, so
  // the pointer holds only during that call.
  std::ostream& out = s.log != nullptr ? *s.log : std::cout;
  out << note << '\n';
}

}  // namespace plovar
