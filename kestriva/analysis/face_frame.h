#pragma once
// The frame of the indenter surface at a sliding contact node (FaceHold): its unknowns become
// the displacement along the surface normal and along the tangent, so that the normal one can
// be prescribed and the tangential one left free (frictionless sliding).

#include <span>

#include "kestriva/model/model.h"

namespace kestriva {

// K' = T^T K T for corner k (1-based) of an 8 x 8 element matrix (column by column, unknowns
// x1..x4, y1..y4), where T takes (normal, tangential) to (x, y): u = qn (nx, ny) + qt (-ny, nx).
void TurnToFaceFrame(std::span<double> K, int k, double nx, double ny);

// f' = T^T f for corner k of an element vector: the load of the corner along the normal and
// the tangent (the initial-strain load of incremental plasticity; the element vector is
// otherwise zero before the prescriptions).
void TurnLoadToFaceFrame(std::span<double> f, int k, double nx, double ny);

// The solution of the sliding nodes back from their surface frame to x and y.
void FaceFrameToGlobal(Model& model);

}  // namespace kestriva
