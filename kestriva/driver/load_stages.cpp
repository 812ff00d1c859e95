#include "kestriva/driver/load_stages.h"

#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/analysis/write_visual.h"
#include "kestriva/driver/console.h"

namespace kestriva {
namespace {

void LogStep(const Model& m, RunLog& log) {
  log.WriteResult(m.dH, m.P, m.Ssr, m.F, m.SiMean, m.EiMean);
}

// Force evaluation of a finished step: the step result line on the console.
void ReportStep(Model& model) {
  ContactForce(model);
  ConsoleLine(StepResultLine(model.P, model.Ssr, model.F));
}

void SolvedMessage(std::string_view text, const Model& m) {
  Say(text, m.iLoad, "/", m.nLoad, m.iStep);
}

// One loading step: indenter placement, the secant-modulus solution and the release of
// contact nodes under tension, repeated until no node is released.
void LoadingStep(Model& model, RunLog& log) {
  Say("iStep", model.iStep);
  GenBoundCondN(model);
  Say("GenBoundCondN ...... OK");
  Solver(model);
  CheckContactN(model, model.reSolve, model.nContact);
  while (model.reSolve) {
    Solver(model);
    CheckContactN(model, model.reSolve, model.nContact);
  }
  SolvedMessage("Solver ...... OK", model);
  ReportStep(model);
  SaveStepState(model);
  LogStep(model, log);
}

void LoadingStage(Model& model, RunLog& log) {
  model.iStep = 1;
  for (std::int32_t s = 1; s <= model.nStep; ++s) {
    LoadingStep(model, log);
    model.iStep = model.iStep + 1;
  }
  WriteVisual(model, model.iLoad);
  model.dHMax = model.dH;
  model.PMax = model.P;
  model.FMax = model.F;
  model.SsrMax = model.Ssr;
  model.SiMeanMax = model.SiMean;
  model.EiMeanMax = model.EiMean;
}

// One elastic unloading step on the geometry at the end of the last loading stage.
void UnloadingStep(Model& model, RunLog& log) {
  Say("iStep", model.iStep);
  GenBoundCondR(model);
  Say("GenBoundCondR ...... OK");
  MoveToDeformed(model);
  SolverR(model);
  SolvedMessage("SolverR ...... OK", model);
  MoveToSaved(model);
  AccumUnload(model);
  UpdateUnloadState(model);
  CheckContactR(model, model.reSolve, model.nContact);
  ReportStep(model);
  LogStep(model, log);
}

void UnloadingStage(Model& model, RunLog& log) {
  UnloadIni(model);
  model.iStep = 1;
  const std::int32_t maxSteps = model.kUnload * model.nStep;
  for (std::int32_t s = 1; s <= maxSteps; ++s) {
    UnloadingStep(model, log);
    if (model.nContact <= 1) break;
    model.iStep = model.iStep + 1;
  }
  WriteVisual(model, model.iLoad);
  ResidualStrain(model);
  EndUnload(model);
  ConsoleLine(StepResultLine(model.PMax, model.SsrMax, model.FMax));
  log.WriteResult(model.dHMax, model.PMax, model.SsrMax, model.FMax, model.SiMeanMax,
                  model.EiMeanMax);
  model.dH = model.dHMax;
}

}  // namespace

void RunLoadStages(Model& model, RunLog& log) {
  SaveGridPositions(model);
  for (model.iLoad = 1; model.iLoad <= model.nLoad; ++model.iLoad) {
    Say("Load", model.iLoad);
    if (model.dLoadAt(model.iLoad) >= 0.0) {
      LoadingStage(model, log);
    } else {
      UnloadingStage(model, log);
    }
  }
}

}  // namespace kestriva
