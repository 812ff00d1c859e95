#pragma once
// Test support for the indentation program: a temporary run directory, a run description
// built line by line, and a run of the built program in a directory.

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kestriva/model/model.h"

namespace kestriva_test {

namespace fs = std::filesystem;

// A fresh directory under the system's temporary folder, removed with everything in it.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "kestriva_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }
  fs::path operator/(const std::string& name) const { return path_ / name; }

 private:
  fs::path path_;
};

inline void WriteFile(const fs::path& path, const std::string& text) {
  std::ofstream(path) << text;
}

inline std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The run description as its lines (line n at lines[n - 1]). The default is a small valid run:
// nPeriod = 3, nyLayer1 = nyLayer2 = 3, nx = 6, nxFine = 2 (84 nodes, 65 elements), one loading
// stage of 10 steps to 1 um.
struct InpDat {
  std::vector<std::string> lines = {
      " test run description",
      " lengths in mm, stresses in MPa",
      " ---- geometry",
      "0.001   hLayer1",
      "0.002   hLayer2",
      "3       nPeriod",
      "1.0     Width",
      "3       nyLayer1",
      "3       nyLayer2",
      "6       nx",
      "2       nxFine",
      "0.5     fineFrac",
      " ---- grading",
      "0.0     adaptK",
      " ---- indenter",
      "70.3    alpha",
      " ---- materials",
      " ----",
      " ---- material 1",
      "0.3     nu",
      "0.002   eps1",
      "200.0   sig1",
      "0.2     eps2",
      "400.0   sig2",
      " ---- material 2",
      "0.25    nu",
      "0.01    eps1",
      "4000.0  sig1",
      "0.1     eps2",
      "5000.0  sig2",
      " ---- stages",
      " ----",
      "1 10 2  nLoad nStep kUnload",
      "0.001   dLoad",
  };

  InpDat& Set(std::size_t line, const std::string& text) {
    if (lines.size() < line) lines.resize(line);
    lines[line - 1] = text;
    return *this;
  }
  std::string Text() const {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  }
  void Write(const fs::path& path) const { WriteFile(path, Text()); }
};

// The grid values of the default InpDat (before GenGrid): 84 nodes, 65 elements.
inline kestriva::Model SmallGridModel() {
  kestriva::Model m;
  m.hLayer1 = 0.001;
  m.hLayer2 = 0.002;
  m.nPeriod = 3;
  m.Width = 1.0;
  m.nyLayer1 = 3;
  m.nyLayer2 = 3;
  m.nx = 6;
  m.nxFine = 2;
  m.fineFrac = 0.5;
  m.mat(1).sig1 = 200.0;
  m.mat(2).sig1 = 4000.0;
  return m;
}

struct RunResult {
  int status = -1;     // exit status of the program
  std::string output;  // its standard output
};

// Runs the built program in dir with standard input from /dev/null.
// Runs kestriva in dir with the given command-line arguments (each passed in single quotes).
inline RunResult RunProgram(const fs::path& dir, const std::vector<std::string>& args = {}) {
  std::string command = "cd '" + dir.string() + "' && '" + std::string(KESTRIVA_EXE) + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  command += " < /dev/null";
  RunResult result;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  std::size_t n = 0;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, n);
  const int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

}  // namespace kestriva_test
