#pragma once
// Whole indentation runs for the tests: a small layered specimen, its stage table, and the
// result lines of the run log.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "test_input_support.h"

namespace kestriva_test {

// One result line of "log.txt": dH, P, Ssr, F, SiMean, EiMean as written (E13.6).
struct LogResult {
  std::string text;
  std::array<double, 6> v{};
  bool unsettled = false;  // followed by the marker line of a step that did not settle
  double dH() const { return v[0]; }
  double P() const { return v[1]; }
  double Ssr() const { return v[2]; }
  double F() const { return v[3]; }
};

// Finished run: exit status, console, log result lines and the result files by stage.
struct RunRecord {
  int status = -1;
  std::string output;
  std::vector<std::string> logLines;
  std::vector<LogResult> results;
  std::vector<std::string> visualNames;  // result files present after the run, sorted
};

// A small two-material specimen (3 periods of 1 um + 1 um, 10 columns, 6 fine ones of 0.6 um
// next to the axis: 140 nodes, 117 elements) under a cone of 70.3 degrees.
inline InpDat SmallSpecimen() {
  InpDat inp;
  inp.Set(4, "0.001   hLayer1").Set(5, "0.001   hLayer2").Set(7, "0.01    Width");
  inp.Set(10, "10      nx").Set(11, "6       nxFine").Set(12, "0.3     fineFrac");
  return inp;
}

// Sets line 33 and the dLoad lines 34 ...
inline InpDat& Stages(InpDat& inp, int nStep, int kUnload, const std::vector<double>& dLoad) {
  inp.lines.resize(33);
  inp.Set(33, std::to_string(dLoad.size()) + " " + std::to_string(nStep) + " " +
                  std::to_string(kUnload) + "  nLoad nStep kUnload");
  for (double d : dLoad) {
    char line[64];
    std::snprintf(line, sizeof line, "%.17g", d);
    inp.lines.emplace_back(line);
  }
  return inp;
}

// The result lines: every line after the column header (line 5) before the closing asterisks,
// except the marker lines (" # ..."), which qualify the result line before them.
inline std::vector<LogResult> ParseResults(const std::vector<std::string>& logLines) {
  std::vector<LogResult> results;
  for (std::size_t i = 5; i + 1 < logLines.size(); ++i) {
    if (logLines[i].rfind(" #", 0) == 0) {
      if (!results.empty()) results.back().unsettled = true;
      continue;
    }
    LogResult r;
    r.text = logLines[i];
    std::istringstream in(r.text);
    for (double& value : r.v) in >> value;
    results.push_back(r);
  }
  return results;
}

// Runs inp in a fresh directory with the given command-line arguments.
inline RunRecord RunInDir(const InpDat& inp, const std::vector<std::string>& args = {}) {
  TempDir dir;
  inp.Write(dir / "inp.dat");
  const RunResult result = RunProgram(dir.path(), args);
  RunRecord run;
  run.status = result.status;
  run.output = result.output;
  run.logLines = SplitLines(ReadFile(dir / "log.txt"));
  run.results = ParseResults(run.logLines);
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("visual", 0) == 0) run.visualNames.push_back(name);
  }
  std::sort(run.visualNames.begin(), run.visualNames.end());
  return run;
}

// Resolution of a value written in E13.6: one unit of the sixth mantissa digit.
inline double PrintUnit(double v) {
  if (v == 0.0) return 0.0;
  return std::pow(10.0, std::floor(std::log10(std::abs(v))) + 1.0 - 6.0);
}

}  // namespace kestriva_test
