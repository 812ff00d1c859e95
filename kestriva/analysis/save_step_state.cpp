/*
 * Copies the current node state, or its coordinates alone, into the saved state.
 */
#include "kestriva/analysis/loading_step.h"
#include "kestriva/analysis/state_fields.h"

namespace kestriva {

void SaveStepState(Model& model) {
  for (Node& n : model.nodes) {
    n.sav.x = n.x;
    n.sav.y = n.y;
    for (const StateField& f : kStateFields) n.sav.*f.saved = n.*f.current;
  }
}

// Saved displacements, strains and stresses keep their earlier values.
void SaveGridPositions(Model& model) {
  for (Node& n : model.nodes) {
    n.sav.x = n.x;
    n.sav.y = n.y;
  }
}

}  // namespace kestriva
