#pragma once
// The state of the drawing example at a mesh size, read as a call reads it: the example's mesh
// generator (/usr/bin/python3 examples/drawing/drawing_mesh.py DIR --nr N) writes "solver.tmp"
// into a temporary directory, and the element tables and the reader of a PLOVAR call fill the
// state from it (kmode 1, kform 1, dtgrn 0). The directory is removed afterwards.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include "plovar/state/elem_tables.h"
#include "plovar/state/solver_state.h"
#include "plovar/state/solver_tmp.h"

namespace bench_plovar {

inline void ReadDrawingState(int nr, plovar::SolverState& s) {
  namespace fs = std::filesystem;
  std::string dir = (fs::temp_directory_path() / "bench_drawing_XXXXXX").string();
  if (mkdtemp(dir.data()) == nullptr) throw std::runtime_error("no temporary directory");
  const std::string command = "/usr/bin/python3 " PROJECT_SOURCE_DIR_PATH
                              "/examples/drawing/drawing_mesh.py " +
                              dir + " --nr " + std::to_string(nr) + " > /dev/null";
  if (std::system(command.c_str()) != 0) throw std::runtime_error("mesh generator failed");
  const fs::path home = fs::current_path();
  fs::current_path(dir);
  s.islot = 0;
  s.kmode = 1;
  s.kform = 1;
  s.dtgrn = 0.0;
  plovar::ElemTablesIni(s.tri, s.edge);
  plovar::ReadSolverTmp(s);
  fs::current_path(home);
  fs::remove_all(dir);
}

}  // namespace bench_plovar
