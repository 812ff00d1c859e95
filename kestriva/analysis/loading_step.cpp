/*
 * Places the indenter for a loading step and repeats linear solves until moduli and displacements
 * settle or the iteration limit is reached. From the second solve on, the stress pass turns the
 * last displacements into new secant moduli and Krit_Gs, and the contact is refreshed before the
 * next solve. The nodes therefore hold displacements one solve newer than their stresses when
 * Solver returns.
 */
#include "kestriva/analysis/loading_step.h"

#include <cmath>

#include "kestriva/analysis/contact_rule.h"
#include "kestriva/analysis/elem_matrix.h"
#include "kestriva/analysis/formulation_kernel.h"
#include "kestriva/analysis/nodal_stress.h"
#include "kestriva/analysis/state_fields.h"

namespace kestriva {
namespace {

// Takes the solution into ux, uy and returns Krit_U, the largest change of a node's
// displacement magnitude divided by hLayer1 (also left in each node's dU).
double TakeSolution(Model& model) {
  double Krit_U = 0.0;
  for (std::int32_t i = 1; i <= model.nn; ++i) {
    Node& n = model.node(i);
    const double a = std::sqrt(n.ux * n.ux + n.uy * n.uy);
    n.ux = model.ux(i);
    n.uy = model.uy(i);
    const double b = std::sqrt(n.ux * n.ux + n.uy * n.uy);
    n.dU = std::abs(a - b) / model.hLayer1;
    if (n.dU >= Krit_U) Krit_U = n.dU;
  }
  return Krit_U;
}

}  // namespace

void GenBoundCondN(Model& model) {
  PlaceIndenter(model, model.dH + model.dLoadEff(model.iLoad) / model.nStep);
}

void PlaceIndenter(Model& model, double depth) {
  ContactRuleOf(model.formulation).Place(model, depth);
}

bool Solver(Model& model, SolverReport& report) {
  // The first solve runs without a stress pass, so Krit_Gs stays zero and that solve is judged by
  // Krit_U alone.
  model.Krit_Gs = 0.0;
  model.initialStrainLoad = model.plasticity == Plasticity::kIncremental;
  std::int32_t it = 0;
  while (true) {
    ++it;
    if (it >= 2) {
      NodalStressN(model);
      ContactRuleOf(model.formulation).Refresh(model);
    }
    SolveFrontal(model);
    model.Krit_U = TakeSolution(model);
    report.Iteration(it, model.Krit_Gs, model.Krit_U);
    const bool settled = model.Krit_Gs < kKritGsStop && model.Krit_U < kKritUStop;
    // With maxIter = 20 the loop ends after solve 21 at the latest; reactions are taken on both
    // outcomes.
    if (settled || it > model.maxIter) {
      KernelOf(model.formulation).TakeReactions(model);
      return settled;
    }
  }
}

void SaveStepState(Model& model) {
  for (Node& n : model.nodes) {
    n.sav.x = n.x;
    n.sav.y = n.y;
    for (const StateField& f : kStateFields) n.sav.*f.saved = n.*f.current;
  }
}

}  // namespace kestriva
