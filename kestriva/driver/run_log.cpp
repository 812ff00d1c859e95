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

RunLog::RunLog(const std::filesystem::path& path) : path_(path) {
  for (const std::string& line :
       {LogAsteriskLine(), LogTitleLine(), LogRunLine(), LogAsteriskLine(), LogHeaderLine()}) {
    text_ += line + '\n';
  }
  Replace();
}

void RunLog::WriteResult(double dH, double P, double Ssr, double F, double SiMean, double EiMean) {
  WriteLine(LogResultLine(dH, P, Ssr, F, SiMean, EiMean));
}

void RunLog::Close() { WriteLine(LogAsteriskLine()); }

// The file is replaced after each line so that the log can be followed (by name) while a long
// run goes on.
void RunLog::WriteLine(const std::string& line) {
  text_ += line + '\n';
  Replace();
}

void RunLog::Replace() const {
  const std::string failure = common::ReplaceFile(path_, text_, common::ReadOnlyTarget::kKeep);
  if (!failure.empty()) common::fatalStop(failure);
}

}  // namespace kestriva
