#pragma once
// Where the nodes of the grid stand: the generated positions, kept as the saved positions, and
// the deformed geometry at the end of the last loading step on which an unloading step solves.

#include "kestriva/model/model.h"

namespace kestriva {

// Sets the saved position of every node to its generated position, so that an unloading stage
// before any loading step works on the grid (the saved positions are otherwise only set by
// SaveStepState).
void SaveGridPositions(Model& model);

// Moves every node to its deformed saved position (sav.x + sav.ux, sav.y + sav.uy).
void MoveToDeformed(Model& model);

// Puts every node back to its saved position (sav.x, sav.y).
void MoveToSaved(Model& model);

}  // namespace kestriva
