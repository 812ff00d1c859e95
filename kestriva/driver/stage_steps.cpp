/*
 * Solves one indentation step, reports and logs it, and closes a stage. Each solve empties the
 * event list and hands the formulation's contact rule a callback, so the rule places the indenter
 * and the callback does the solving. Results pass between the functions through the Model:
 * ReportStep evaluates the force that LogStep then writes, and LogEvents has to run before the
 * next solve clears the events.
 */
#include "kestriva/driver/stage_steps.h"

#include "common/fixed_format.h"
#include "kestriva/analysis/contact_check.h"
#include "kestriva/analysis/contact_force.h"
#include "kestriva/analysis/contact_rule.h"
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/unloading_step.h"
#include "kestriva/analysis/write_visual.h"
#include "kestriva/driver/console.h"
#include "kestriva/model/grid_position.h"

namespace kestriva {
namespace {

// Keeps the outcome of a contact check in the run values reSolve and nContact.
void KeepRelease(Model& m, const ContactRelease& release) {
  m.reSolve = release.reSolve;
  m.nContact = release.nContact;
}

// Runs Solver and keeps the criteria of the call if it did not settle.
void SolveAndWatch(Model& model, SolverReport& report, Unsettled& unsettled) {
  // A settled call leaves `unsettled` untouched, so an earlier failure in the same step stays
  // marked, and a later one overwrites its criteria. The caller passes a fresh Unsettled for each
  // step.
  if (Solver(model, report)) return;
  unsettled = Unsettled{true, model.Krit_Gs, model.Krit_U};
}

void SolvedMessage(std::string_view text, const Model& m) {
  Say(text, m.iLoad, "/", m.nLoad, m.iStep);
}

}  // namespace

void SolveLoadingStep(Model& model, double depth, SolverReport& report, Unsettled& unsettled) {
  model.events.clear();
  ContactRuleOf(model.formulation).Advance(model, depth, [&model, &report, &unsettled] {
    SolveAndWatch(model, report, unsettled);
    KeepRelease(model, CheckContactN(model));
    // Releasing nodes changes the contact set, so the solution is repeated until CheckContactN
    // asks for no further solve.
    while (model.reSolve) {
      SolveAndWatch(model, report, unsettled);
      KeepRelease(model, CheckContactN(model));
    }
  });
}

void SolveUnloadingStep(Model& model, double g, SolverReport& report) {
  model.events.clear();
  KeepRelease(model, ContactRuleOf(model.formulation).Unload(model, g, [&model, &report] {
    // The elastic solve needs the deformed coordinates; the saved ones are put back before the
    // increments are summed.
    MoveToDeformed(model);
    SolverR(model, report);
    MoveToSaved(model);
    AccumUnload(model);
    UpdateUnloadState(model);
  }));
}

void LogStep(const Model& m, RunFiles& files, const Unsettled& unsettled) {
  if (unsettled.any) {
    files.Log().WriteUnsettledResult(m.dH, m.P, m.Ssr, m.F, m.SiMean, m.EiMean, unsettled.Krit_Gs,
                                     unsettled.Krit_U);
  } else {
    files.Log().WriteResult(m.dH, m.P, m.Ssr, m.F, m.SiMean, m.EiMean);
  }
}

void LogEvents(const Model& m, RunFiles& files) {
  if (!m.logEvents) return;
  for (const auto& e : m.events) files.Log().WriteEventResult(e[0], e[1], e[2], e[3], e[4], e[5]);
}

void ReportStep(Model& model) {
  ContactForce(model);
  ConsoleLine(StepResultLine(model.P, model.Ssr, model.F));
}

void LoadingStepMessage(const Model& m, const Unsettled& u) {
  if (!u.any) {
    SolvedMessage("Solver ...... OK", m);
    return;
  }
  // The count is one above the iteration limit: maxIter = 50 prints 51 solves.
  ConsoleLine(FreeLine("Solver ...... NOT SETTLED", m.iLoad, "/", m.nLoad, m.iStep) + ": " +
              std::to_string(m.maxIter + 1) +
              " solves, Krit_Gs=" + common::formatE(u.Krit_Gs, 12, 5) + " (threshold" +
              common::formatE(kKritGsStop, 8, 1) + ")  Krit_U=" + common::formatE(u.Krit_U, 12, 5) +
              " (threshold" + common::formatE(kKritUStop, 8, 1) + ")");
}

void UnloadingStepMessage(const Model& m) { SolvedMessage("SolverR ...... OK", m); }

void EndLoadingStage(Model& model, RunFiles& files) {
  files.Start();
  WriteVisual(model, model.iLoad);
  // A later loading stage of a stage file resumes from dHMax and PMax, so these must hold the last
  // step's values.
  model.dHMax = model.dH;
  model.PMax = model.P;
  model.FMax = model.F;
  model.SsrMax = model.Ssr;
  model.SiMeanMax = model.SiMean;
  model.EiMeanMax = model.EiMean;
}

void EndUnloadingStage(Model& model, RunFiles& files) {
  files.Start();
  WriteVisual(model, model.iLoad);
  ResidualStrain(model);
  EndUnload(model);
}

}  // namespace kestriva
