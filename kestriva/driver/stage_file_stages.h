#pragma once
// The load stages of a stage file (kestriva/model/stage_file.h): loading and unloading stages
// that end at a depth, at an indenter load or at lift-off, one log line per step.

#include "kestriva/driver/run_files.h"
#include "kestriva/model/model.h"
#include "kestriva/model/stage_file.h"

namespace kestriva {

// Runs the stages of the file on the prepared model, as RunLoadStages runs those of "inp.dat",
// with these differences:
// - a depth target divides the depth change from the start of the stage into equal steps;
// - a load target ends step k of n at the load L0 + k (Ltarget - L0) / n (L0 the load at the
//   start of the stage); the depth of each step is searched (SearchLoad, each trial solved from
//   the state at the start of the step) until the load is met within kLoadTolerance of the
//   target; lift-off is the target zero;
// - an unloading stage writes no closing line with the values of the deepest point.
// A loading stage resumes from the deepest point reached (dHMax, PMax), as a reload of
// "inp.dat" does: its target must lie beyond it. An unloading stage to a depth ends early
// where the indenter lifts off, as one of "inp.dat" does. A target that is not beyond the
// start of its stage, or a load the specimen does not reach, stops the run naming the line.
void RunStageFile(Model& model, RunFiles& files, const StageFile& stageFile);

}  // namespace kestriva
