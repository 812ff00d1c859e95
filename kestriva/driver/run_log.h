#pragma once
// The run log "log.txt": banner and column header at start-up, one result line per step,
// the closing asterisk line at the end of the run. The log is kept in memory and the file is
// replaced as a whole after every line (common::ReplaceFile), so a kill or a full disk leaves
// the log of the last finished step, never a torn line. The first and the last version are
// flushed to the disk; the versions between them are not (the next step replaces them).

#include <filesystem>
#include <string>

#include "common/replace_file.h"

namespace kestriva {

class RunLog {
 public:
  // Creates (or replaces) the log with the banner and the column header, followed by the note
  // line when it is not empty (a marker line that names the run's options, see LogOptionsLine).
  explicit RunLog(const std::filesystem::path& path = "log.txt", const std::string& note = {});

  // One result line: six values, each as one blank and E13.6 (84 characters). A step writes
  // dH, P, Ssr, F, SiMean, EiMean; the end of an unloading stage writes the end-of-loading
  // values dHMax, PMax, SsrMax, FMax, SiMeanMax, EiMeanMax.
  void WriteResult(double dH, double P, double Ssr, double F, double SiMean, double EiMean);

  // The result line of a step whose Solver stopped at its iteration limit, with its marker line
  // right after it (see LogUnsettledLine); both lines reach the file in one replacement, so a
  // killed run never leaves the row without its marker.
  void WriteUnsettledResult(double dH, double P, double Ssr, double F, double SiMean,
                            double EiMean, double Krit_Gs, double Krit_U);

  // Writes the result line of the state at a contact event inside a step, with the marker line
  // " # contact event" right after it (see LogEventLine).
  void WriteEventResult(double dH, double P, double Ssr, double F, double SiMean, double EiMean);

  // Writes the closing asterisk line.
  void Close();

 private:
  void WriteLines(const std::string& lines);
  void Replace(common::Flush flush) const;

  std::filesystem::path path_;
  std::string text_;
};

// The lines of the log other than the result lines.
std::string LogAsteriskLine();
std::string LogTitleLine();
std::string LogRunLine();
std::string LogHeaderLine();
// The 84-character result line of six values.
std::string LogResultLine(double dH, double P, double Ssr, double F, double SiMean, double EiMean);
// " # unsettled step: Krit_Gs=" E12.5 "  Krit_U=" E12.5: marks the result line above it as the
// result of a step that did not settle. It starts with "#" after the blank, so that readers of
// the six-value lines (and the usual table tools, which take "#" for a comment) skip it.
std::string LogUnsettledLine(double Krit_Gs, double Krit_U);

// The marker line after the result line of a contact event inside a step.
std::string LogEventLine();

}  // namespace kestriva
