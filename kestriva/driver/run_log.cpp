#include "kestriva/driver/run_log.h"

#include "common/fatal.h"
#include "common/fixed_format.h"
#include "common/replace_file.h"

namespace kestriva {

std::string LogAsteriskLine() { return " *********************************************** "; }

std::string LogTitleLine() { return "          Testing of  multi layers materials     "; }

std::string LogRunLine() { return "          conical indentation, secant moduli"; }

std::string LogHeaderLine() { return "  dH,        Load,mN        mStress,MPa  F,mm2 "; }

std::string LogResultLine(double dH, double P, double Ssr, double F, double SiMean, double EiMean) {
  std::string line;
  for (double value : {dH, P, Ssr, F, SiMean, EiMean}) {
    line += ' ';
    line += common::formatE(value, 13, 6);
  }
  return line;
}

std::string LogUnsettledLine(double Krit_Gs, double Krit_U) {
  return " # unsettled step: Krit_Gs=" + common::formatE(Krit_Gs, 12, 5) +
         "  Krit_U=" + common::formatE(Krit_U, 12, 5);
}

std::string LogEventLine() { return " # contact event"; }

RunLog::RunLog(const std::filesystem::path& path, const std::string& note) : path_(path) {
  for (const std::string& line :
       {LogAsteriskLine(), LogTitleLine(), LogRunLine(), LogAsteriskLine(), LogHeaderLine()}) {
    text_ += line + '\n';
  }
  if (!note.empty()) text_ += note + '\n';
  Replace(common::Flush::kDisk);
}

void RunLog::WriteResult(double dH, double P, double Ssr, double F, double SiMean, double EiMean) {
  WriteLines(LogResultLine(dH, P, Ssr, F, SiMean, EiMean) + '\n');
}

void RunLog::WriteUnsettledResult(double dH, double P, double Ssr, double F, double SiMean,
                                  double EiMean, double Krit_Gs, double Krit_U) {
  WriteLines(LogResultLine(dH, P, Ssr, F, SiMean, EiMean) + '\n' +
             LogUnsettledLine(Krit_Gs, Krit_U) + '\n');
}

void RunLog::WriteEventResult(double dH, double P, double Ssr, double F, double SiMean,
                              double EiMean) {
  WriteLines(LogResultLine(dH, P, Ssr, F, SiMean, EiMean) + '\n' + LogEventLine() + '\n');
}

void RunLog::Close() {
  text_ += LogAsteriskLine() + '\n';
  Replace(common::Flush::kDisk);
}

// The file is replaced after each step so that the log can be followed (by name) while a long
// run goes on. These replacements are not flushed to the disk one by one: each costs a disk
// flush of several milliseconds otherwise, and a killed run leaves a whole log either way.
void RunLog::WriteLines(const std::string& lines) {
  text_ += lines;
  Replace(common::Flush::kProgress);
}

void RunLog::Replace(common::Flush flush) const {
  common::ReplaceFileOrStop(path_, text_, common::ReadOnlyTarget::kKeep, flush);
}

}  // namespace kestriva
