/*
 * Rotates the two unknowns of a contact corner between x, y and the normal and tangent of the
 * surface. The matrix and load are turned in place, and FaceFrameToGlobal applies the inverse to
 * the solution. Both directions need the same unit normal, since the transpose is the inverse only
 * at unit length.
 */
#include "kestriva/analysis/face_frame.h"

#include "common/one_based.h"
#include "kestriva/analysis/quad_element.h"

namespace kestriva {

void TurnToFaceFrame(std::span<double> K, int k, double nx, double ny) {
  common::MatrixView<double> Km(K, kElemDofs);
  const int xk = k;
  const int yk = kNen + k;
  // Columns first, giving K T; the row pass below works on that result.
  for (int i = 1; i <= kElemDofs; ++i) {
    const double a = Km(i, xk);
    const double b = Km(i, yk);
    Km(i, xk) = a * nx + b * ny;
    // With the normal (0, 1) the new pair of columns is (b, -a).
    Km(i, yk) = -a * ny + b * nx;
  }
  for (int j = 1; j <= kElemDofs; ++j) {
    const double a = Km(xk, j);
    const double b = Km(yk, j);
    Km(xk, j) = a * nx + b * ny;
    Km(yk, j) = -a * ny + b * nx;
  }
}

void TurnLoadToFaceFrame(std::span<double> f, int k, double nx, double ny) {
  double& x = common::At1(f, k);
  double& y = common::At1(f, kNen + k);
  const double a = x;
  const double b = y;
  x = a * nx + b * ny;
  y = -a * ny + b * nx;
}

void FaceFrameToGlobal(Model& model) {
  for (std::int32_t i = 1; i <= model.nn; ++i) {
    const FaceHold& h = model.node(i).face;
    if (!h.on) continue;
    double& x = common::At1(std::span<double>(model.vpValueSlv), i);
    double& y = common::At1(std::span<double>(model.vpValueSlv), model.nn + i);
    const double qn = x;
    const double qt = y;
    x = qn * h.nx - qt * h.ny;
    y = qn * h.ny + qt * h.nx;
  }
}

}  // namespace kestriva
