/*
 * Switches node coordinates between saved and deformed positions; each move starts from sav, so
 * repeated moves add no displacement twice.
 */
#include "kestriva/model/grid_position.h"

namespace kestriva {

void SaveGridPositions(Model& model) {
  for (Node& n : model.nodes) {
    n.sav.x = n.x;
    n.sav.y = n.y;
  }
}

void MoveToDeformed(Model& model) {
  for (Node& n : model.nodes) {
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
