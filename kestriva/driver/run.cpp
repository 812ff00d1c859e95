#include "kestriva/driver/run.h"

#include <iostream>
#include <string>

#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/driver/console.h"
#include "kestriva/driver/delete_tmp_files.h"
#include "kestriva/driver/load_stages.h"
#include "kestriva/driver/run_log.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"
#include "kestriva/model/model.h"
#include "kestriva/model/write_gr2d.h"

namespace kestriva {

namespace {

// Grid generation with the grid sizes and the extents before adaptation.
void PrepareGrid(Model& model) {
  GenGrid(model);
  Say("GenGrid ...... OK");
  Say("nodes =", model.nn);
  Say("elements =", model.ne);
  Say("Npov =", model.Npov);
  Say("Xmax =", model.Xmax);
  Say("Xmin =", model.Xmin);
  Say("Ymax =", model.Ymax);
  Say("Ymin =", model.Ymin);
  GridAdapt(model);
  Say("GridAdapt ...... OK");
  WriteGr2d(model);
  Say("WriteGr2d ...... OK");
}

void EndOfRun(Model& model, RunLog& log) {
  ReleaseSolverVector(model);
  Say("KESTRIVA END");
  Say("Press Enter");
  log.Close();
  std::cout.flush();
  std::string line;
  std::getline(std::cin, line);
}

}  // namespace

int RunKestriva() {
  Model model;
  // The run description is read and checked before anything of an earlier run is deleted or
  // replaced, so a bad "inp.dat" leaves the old log and result files as they are.
  DataIni(model);
  DeleteTmpFiles(".");
  RunLog log("log.txt");
  Say("KESTRIVA Start...");
  Say("DataIni ...... OK");
  PrepareGrid(model);
  ELEMENT_DATA_INI(model);
  Say("ELEMENT_DATA_INI ...... OK");
  ELDataIniSolver(model);
  Say("ELDataIniSolver ...... OK");
  RunLoadStages(model, log);
  EndOfRun(model, log);
  return 0;
}

}  // namespace kestriva
