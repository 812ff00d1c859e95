/*
 * Builds the matrix and load of one element and runs the solve that assembles them. SolveFrontal
 * passes ElemMatrix as a callback, which reads moduli, boundary codes and face holds from the
 * Model. Corners held on the indenter are turned to the surface frame on the way in, and the
 * solution is turned back on the way out.
 */
#include "kestriva/analysis/elem_matrix.h"

#include <algorithm>
#include <array>

#include "kestriva/analysis/apply_bc.h"
#include "kestriva/analysis/face_frame.h"
#include "kestriva/analysis/formulation_kernel.h"
#include "kestriva/analysis/radial_return.h"
#include "progon/backend.h"

namespace kestriva {

void ElemMatrix(const Model& model, std::int32_t e, std::span<double> K, std::span<double> f) {
  std::fill(K.begin(), K.end(), 0.0);
  std::fill(f.begin(), f.end(), 0.0);
  const Element& el = model.elem(e);
  KernelOf(model.formulation).ElemStiff(model, e, K);
  if (model.initialStrainLoad) AddPlasticStrainLoad(model, e, f);
  std::array<CornerBC, kNen> corners{};
  for (std::int32_t k = 1; k <= kNen; ++k) {
    const Node& n = model.node(el.corner(k));
    common::At1(std::span<CornerBC>(corners), k) =
        CornerBC{n.code, n.uy, n.face.on, n.face.un, n.face.stuck, n.face.ut};
    // The turn has to precede ApplyBC, since un and ut are measured along the normal and the
    // tangent.
    if (n.face.on) {
      TurnToFaceFrame(K, k, n.face.nx, n.face.ny);
      TurnLoadToFaceFrame(f, k, n.face.nx, n.face.ny);
    }
    // The friction force on a slipping node, once: in the element that carries it.
    if (n.face.on && !n.face.stuck && n.face.loadElem == e) {
      // Entry kNen + k is the tangential one only because the corner was turned above.
      common::At1(f, kNen + k) += n.face.ft;
    }
  }
  ApplyBC(corners, K, f);
}

void SolveFrontal(Model& model) {
  progon::Problem problem = model.problem();
  const progon::ElementRoutine element = [&model](std::int32_t e, std::span<double> est,
                                                  std::span<double> r,
                                                  std::int32_t) { ElemMatrix(model, e, est, r); };
  progon::SolveWith(problem, element, 1, model.sparse.get());
  // Run once per solve: a second call would rotate values that are already in x and y.
  FaceFrameToGlobal(model);
}

}  // namespace kestriva
