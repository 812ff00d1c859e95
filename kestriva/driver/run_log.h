#pragma once
// The run log "log.txt": banner and column header at start-up, one result line per step,
// the closing asterisk line at the end of the run.

#include <filesystem>
#include <fstream>
#include <string>

namespace kestriva {

class RunLog {
 public:
  // Creates (or replaces) the log and writes the banner and the column header.
  explicit RunLog(const std::filesystem::path& path = "log.txt");

  // One result line: six values, each as one blank and E13.6 (84 characters). A step writes
  // dH, P, Ssr, F, SiMean, EiMean; the end of an unloading stage writes the end-of-loading
  // values dHMax, PMax, SsrMax, FMax, SiMeanMax, EiMeanMax.
  void WriteResult(double dH, double P, double Ssr, double F, double SiMean, double EiMean);

  // The marker line of a step whose Solver stopped at its iteration limit, written right after
  // the step's result line (see LogUnsettledLine).
  void WriteUnsettled(double Krit_Gs, double Krit_U);

  // Writes the closing asterisk line and closes the log.
  void Close();

 private:
  void WriteLine(const std::string& line);

  std::filesystem::path path_;
  std::ofstream out_;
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

}  // namespace kestriva
