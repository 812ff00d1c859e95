#include "kestriva/driver/load_stages.h"

#include "common/fatal.h"
#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/analysis/write_visual.h"
#include "kestriva/driver/console.h"

namespace kestriva {
namespace {

void LogStep(const Model& m, RunFiles& files) {
  files.Log().WriteResult(m.dH, m.P, m.Ssr, m.F, m.SiMean, m.EiMean);
}

// Force evaluation of a finished step: the step result line on the console.
void ReportStep(Model& model) {
  ContactForce(model);
  ConsoleLine(StepResultLine(model.P, model.Ssr, model.F));
}

// Names the step in the message of a fatal stop within it (a zero pivot, an allocation).
void EnterStep(const Model& m) {
  common::setStopContext("load stage " + std::to_string(m.iLoad) + " of " +
                         std::to_string(m.nLoad) + ", step " + std::to_string(m.iStep) +
                         " (dLoad " + FreeFormat(m.dLoadAt(m.iLoad)) + " mm)");
}

void SolvedMessage(std::string_view text, const Model& m) {
  Say(text, m.iLoad, "/", m.nLoad, m.iStep);
}

// One loading step: indenter placement, the secant-modulus solution and the release of
// contact nodes under tension, repeated until no node is released.
void LoadingStep(Model& model, RunFiles& files) {
  Say("iStep", model.iStep);
  EnterStep(model);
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
  LogStep(model, files);
  common::setStopContext("");
}

void LoadingStage(Model& model, RunFiles& files) {
  model.iStep = 1;
  for (std::int32_t s = 1; s <= model.nStep; ++s) {
    LoadingStep(model, files);
    model.iStep = model.iStep + 1;
  }
  files.Start();
  WriteVisual(model, model.iLoad);
  model.dHMax = model.dH;
  model.PMax = model.P;
  model.FMax = model.F;
  model.SsrMax = model.Ssr;
  model.SiMeanMax = model.SiMean;
  model.EiMeanMax = model.EiMean;
}

// One elastic unloading step on the geometry at the end of the last loading stage.
void UnloadingStep(Model& model, RunFiles& files) {
  Say("iStep", model.iStep);
  EnterStep(model);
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
  files.Start();
  WriteVisual(model, model.iLoad);
  ResidualStrain(model);
  EndUnload(model);
  ConsoleLine(StepResultLine(model.PMax, model.SsrMax, model.FMax));
  files.Log().WriteResult(model.dHMax, model.PMax, model.SsrMax, model.FMax, model.SiMeanMax,
                          model.EiMeanMax);
  model.dH = model.dHMax;
}

}  // namespace

void RunLoadStages(Model& model, RunFiles& files) {
  SaveGridPositions(model);
  for (model.iLoad = 1; model.iLoad <= model.nLoad; ++model.iLoad) {
    Say("Load", model.iLoad);
    if (model.dLoadAt(model.iLoad) >= 0.0) {
      LoadingStage(model, files);
    } else {
      UnloadingStage(model, files);
    }
  }
}

}  // namespace kestriva
