#include "kestriva/driver/run.h"

#include <iostream>
#include <optional>
#include <string>

#include "common/fatal.h"
#include "common/run_lock.h"
#include "kestriva/analysis/el_data_ini_solver.h"
#include "kestriva/driver/console.h"
#include "kestriva/driver/load_stages.h"
#include "kestriva/driver/run_files.h"
#include "kestriva/driver/stage_file_stages.h"
#include "kestriva/model/data_ini.h"
#include "kestriva/model/element_data_ini.h"
#include "kestriva/model/gen_grid.h"
#include "kestriva/model/grid_adapt.h"
#include "kestriva/model/model.h"
#include "kestriva/model/stage_file.h"
#include "kestriva/model/write_gr2d.h"

namespace kestriva {

namespace {

// Grid generation with the grid sizes and the extents before adaptation; the grid file is
// written with the other result files once the first step is solved.
void PrepareGrid(Model& model, RunFiles& files) {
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
  files.SetGrid(Gr2dText(model));
  Say("WriteGr2d ...... OK");
}

void EndOfRun(Model& model, RunFiles& files) {
  ReleaseSolverVector(model);
  Say("KESTRIVA END");
  Say("Press Enter");
  files.Log().Close();
  std::cout.flush();
  std::string line;
  std::getline(std::cin, line);
}

}  // namespace

int RunKestriva(const RunOptions& options) {
  // One run per directory: a second run would mix its files with those of this one.
  const std::string busy = common::TakeRunLock(".kestriva.lock", "another kestriva run");
  if (!busy.empty()) common::fatalStop(busy);
  Model model;
  ApplyRunOptions(options, model);
  // A stage file is read whole before anything else, so that a bad line stops the run before
  // the grid is made or a file is written.
  std::optional<StageFile> stageFile;
  if (!options.stagesFile.empty()) stageFile = ReadStageFile(options.stagesFile);
  // The grid file, the "*.tmp" files and the log of an earlier run are replaced only when this
  // run has its first results (RunFiles), so a bad "inp.dat" or a stop in the grid or the first
  // solution leaves them as they are.
  RunFiles files(LogOptionsLine(options));
  DataIni(model);
  Say("KESTRIVA Start...");
  if (const std::string line = ConsoleSolverLine(options); !line.empty()) Say(line);
  Say("DataIni ...... OK");
  PrepareGrid(model, files);
  ELEMENT_DATA_INI(model);
  Say("ELEMENT_DATA_INI ...... OK");
  ELDataIniSolver(model);
  Say("ELDataIniSolver ...... OK");
  if (stageFile) {
    RunStageFile(model, files, *stageFile);
  } else {
    RunLoadStages(model, files);
  }
  EndOfRun(model, files);
  return 0;
}

}  // namespace kestriva
