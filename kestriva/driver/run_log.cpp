#include "kestriva/driver/run_log.h"

#include "common/fatal.h"
#include "common/fixed_format.h"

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

RunLog::RunLog(const std::filesystem::path& path) : path_(path), out_(path) {
  if (!out_) common::fatalStop("cannot create " + path_.string());
  WriteLine(LogAsteriskLine());
  WriteLine(LogTitleLine());
  WriteLine(LogRunLine());
  WriteLine(LogAsteriskLine());
  WriteLine(LogHeaderLine());
}

void RunLog::WriteResult(double dH, double P, double Ssr, double F, double SiMean, double EiMean) {
  WriteLine(LogResultLine(dH, P, Ssr, F, SiMean, EiMean));
}

void RunLog::WriteUnsettled(double Krit_Gs, double Krit_U) {
  WriteLine(LogUnsettledLine(Krit_Gs, Krit_U));
}

void RunLog::Close() {
  WriteLine(LogAsteriskLine());
  out_.close();
  if (!out_) common::fatalStop("error writing " + path_.string());
}

// Each line is flushed so that the log can be followed while a long run goes on.
void RunLog::WriteLine(const std::string& line) {
  out_ << line << '\n';
  out_.flush();
  if (!out_) common::fatalStop("error writing " + path_.string());
}

}  // namespace kestriva
