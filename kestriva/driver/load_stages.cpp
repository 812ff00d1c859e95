#include "kestriva/driver/load_stages.h"

#include <string>

#include "common/fatal.h"
#include "common/fixed_format.h"
#include "kestriva/analysis/contact_check.h"
#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/analysis/write_visual.h"
#include "kestriva/driver/console.h"
#include "kestriva/model/grid_position.h"
#include "kestriva/model/pivot_causes.h"

namespace kestriva {
namespace {

// Criteria of a Solver call that stopped at its iteration limit with a threshold not met.
struct Unsettled {
  bool any = false;
  double Krit_Gs = 0.0;
  double Krit_U = 0.0;
};

// The step's line of log.txt, followed by the marker of an unsettled step.
void LogStep(const Model& m, RunFiles& files, const Unsettled& unsettled = {}) {
  if (unsettled.any) {
    files.Log().WriteUnsettledResult(m.dH, m.P, m.Ssr, m.F, m.SiMean, m.EiMean,
                                     unsettled.Krit_Gs, unsettled.Krit_U);
  } else {
    files.Log().WriteResult(m.dH, m.P, m.Ssr, m.F, m.SiMean, m.EiMean);
  }
}

// Force evaluation of a finished step: the step result line on the console.
void ReportStep(Model& model) {
  ContactForce(model);
  ConsoleLine(StepResultLine(model.P, model.Ssr, model.F));
}

// Keeps the outcome of a contact check in the run values reSolve and nContact.
void KeepRelease(Model& m, const ContactRelease& release) {
  m.reSolve = release.reSolve;
  m.nContact = release.nContact;
}

// Names the step in the message of a fatal stop within it (a zero pivot, an allocation), with
// the material and geometry values a zero pivot most likely comes from.
void EnterStep(const Model& m) {
  common::setStopContext("load stage " + std::to_string(m.iLoad) + " of " +
                         std::to_string(m.nLoad) + ", step " + std::to_string(m.iStep) +
                         " (dLoad " + FreeFormat(m.dLoad(m.iLoad)) + " mm); " +
                         LikelyPivotCauses(m));
}

void SolvedMessage(std::string_view text, const Model& m) {
  Say(text, m.iLoad, "/", m.nLoad, m.iStep);
}


// Runs Solver and keeps the criteria of the call if it did not settle.
void SolveAndWatch(Model& model, Unsettled& unsettled) {
  ConsoleSolverReport console;
  if (Solver(model, console)) return;
  unsettled = Unsettled{true, model.Krit_Gs, model.Krit_U};
}

// The step message of a loading step with a Solver call that did not settle: both criteria of
// that call against their thresholds.
std::string UnsettledMessage(const Model& m, const Unsettled& u) {
  return FreeLine("Solver ...... NOT SETTLED", m.iLoad, "/", m.nLoad, m.iStep) + ": " +
         std::to_string(m.maxIter + 1) + " solves, Krit_Gs=" + common::formatE(u.Krit_Gs, 12, 5) +
         " (threshold" + common::formatE(kKritGsStop, 8, 1) +
         ")  Krit_U=" + common::formatE(u.Krit_U, 12, 5) + " (threshold" +
         common::formatE(kKritUStop, 8, 1) + ")";
}

// One loading step: indenter placement, the secant-modulus solution and the release of
// contact nodes under tension, repeated until no node is released. A step in which a Solver
// call stopped at its iteration limit (also one before a contact release, whose release was
// then decided on an unsettled solution) is reported as unsettled on the console and in the
// log. Returns whether every Solver call of the step settled.
bool LoadingStep(Model& model, RunFiles& files) {
  Say("iStep", model.iStep);
  EnterStep(model);
  GenBoundCondN(model);
  Say("GenBoundCondN ...... OK");
  Unsettled unsettled;
  SolveAndWatch(model, unsettled);
  KeepRelease(model, CheckContactN(model));
  while (model.reSolve) {
    SolveAndWatch(model, unsettled);
    KeepRelease(model, CheckContactN(model));
  }
  if (unsettled.any) {
    ConsoleLine(UnsettledMessage(model, unsettled));
  } else {
    SolvedMessage("Solver ...... OK", model);
  }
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
  files.Start();
  WriteVisual(model, model.iLoad);
  model.dHMax = model.dH;
  model.PMax = model.P;
  model.FMax = model.F;
  model.SsrMax = model.Ssr;
  model.SiMeanMax = model.SiMean;
  model.EiMeanMax = model.EiMean;
  return unsettled;
}

// One elastic unloading step on the geometry at the end of the last loading stage.
void UnloadingStep(Model& model, RunFiles& files) {
  Say("iStep", model.iStep);
  EnterStep(model);
  GenBoundCondR(model);
  Say("GenBoundCondR ...... OK");
  MoveToDeformed(model);
  ConsoleSolverReport console;
  SolverR(model, console);
  SolvedMessage("SolverR ...... OK", model);
  MoveToSaved(model);
  AccumUnload(model);
  UpdateUnloadState(model);
  KeepRelease(model, CheckContactR(model));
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
