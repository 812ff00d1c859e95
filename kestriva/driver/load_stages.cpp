#include "kestriva/driver/load_stages.h"

#include <string>

#include "common/fatal.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/driver/console.h"
#include "kestriva/driver/stage_steps.h"
#include "kestriva/model/grid_position.h"
#include "kestriva/model/pivot_causes.h"

namespace kestriva {
namespace {

// Names the step in the message of a fatal stop within it (a zero pivot, an allocation), with
// the material and geometry values a zero pivot most likely comes from.
void EnterStep(const Model& m) {
  common::setStopContext("load stage " + std::to_string(m.iLoad) + " of " +
                         std::to_string(m.nLoad) + ", step " + std::to_string(m.iStep) +
                         " (dLoad " + FreeFormat(m.dLoad(m.iLoad)) + " mm); " +
                         LikelyPivotCauses(m));
}

// One loading step: indenter placement, the secant-modulus solution and the release of
// contact nodes under tension, repeated until no node is released. A step in which a Solver
// call stopped at its iteration limit (also one before a contact release, whose release was
// then decided on an unsettled solution) is reported as unsettled on the console and in the
// log. Returns whether every Solver call of the step settled.
bool LoadingStep(Model& model, RunFiles& files) {
  Say("iStep", model.iStep);
  EnterStep(model);
  const double depth = model.dH + model.dLoadEff(model.iLoad) / model.nStep;
  Say("GenBoundCondN ...... OK");
  Unsettled unsettled;
  ConsoleSolverReport console;
  SolveLoadingStep(model, depth, console, unsettled);
  LoadingStepMessage(model, unsettled);
  ReportStep(model);
  SaveStepState(model);
  LogStep(model, files, unsettled);
  common::setStopContext("");
  return !unsettled.any;
}

// Returns the number of steps that did not settle.
std::int32_t LoadingStage(Model& model, RunFiles& files) {
  std::int32_t unsettled = 0;
  model.iStep = 1;
  for (std::int32_t s = 1; s <= model.nStep; ++s) {
    if (!LoadingStep(model, files)) ++unsettled;
    model.iStep = model.iStep + 1;
  }
  EndLoadingStage(model, files);
  return unsettled;
}

// One elastic unloading step on the geometry at the end of the last loading stage.
void UnloadingStep(Model& model, RunFiles& files) {
  Say("iStep", model.iStep);
  EnterStep(model);
  const double g = model.dLoad(model.iLoad) / (model.kUnload * model.nStep);
  Say("GenBoundCondR ...... OK");
  ConsoleSolverReport console;
  SolveUnloadingStep(model, g, console);
  UnloadingStepMessage(model);
  ReportStep(model);
  LogStep(model, files);
  common::setStopContext("");
}

void UnloadingStage(Model& model, RunFiles& files) {
  UnloadIni(model);
  model.iStep = 1;
  const std::int32_t maxSteps = model.kUnload * model.nStep;
  for (std::int32_t s = 1; s <= maxSteps; ++s) {
    UnloadingStep(model, files);
    if (model.nContact <= 1) break;
    model.iStep = model.iStep + 1;
  }
  EndUnloadingStage(model, files);
  ConsoleLine(StepResultLine(model.PMax, model.SsrMax, model.FMax));
  files.Log().WriteResult(model.dHMax, model.PMax, model.SsrMax, model.FMax, model.SiMeanMax,
                          model.EiMeanMax);
  model.dH = model.dHMax;
}

}  // namespace

void RunLoadStages(Model& model, RunFiles& files) {
  SaveGridPositions(model);
  std::int32_t unsettled = 0;
  for (model.iLoad = 1; model.iLoad <= model.nLoad; ++model.iLoad) {
    Say("Load", model.iLoad);
    if (model.dLoad(model.iLoad) >= 0.0) {
      unsettled += LoadingStage(model, files);
    } else {
      UnloadingStage(model, files);
    }
  }
  // A run whose steps all settled keeps its console as it was; otherwise the count closes it.
  if (unsettled > 0) Say("unsettled steps =", unsettled, "(marked with # in log.txt)");
}

}  // namespace kestriva
