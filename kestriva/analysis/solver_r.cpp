/*
 * Runs the elastic solve of an unloading step and shifts the grid between saved and deformed
 * positions.
 */
#include "kestriva/analysis/elem_matrix.h"
#include "kestriva/analysis/nodal_stress.h"
#include "kestriva/analysis/unloading_step.h"

namespace kestriva {

void SolverR(Model& model, SolverReport& report) {
  // Sets the elastic moduli before the solve; the second call takes strains from the new
  // displacements.
  NodalStressR(model);
  SolveFrontal(model);
  for (std::int32_t i = 1; i <= model.nn; ++i) {
    Node& n = model.node(i);
    n.ux = model.ux(i);
    n.uy = model.uy(i);
  }
  NodalStressR(model);
  report.ElasticSolveDone();
}

void MoveToDeformed(Model& model) {
  for (Node& n : model.nodes) {
    // Starts from saved values, so repeated calls do not accumulate.
    n.x = n.sav.x + n.sav.ux;
    n.y = n.sav.y + n.sav.uy;
  }
}

void MoveToSaved(Model& model) {
  for (Node& n : model.nodes) {
    n.x = n.sav.x;
    n.y = n.sav.y;
  }
}

}  // namespace kestriva
