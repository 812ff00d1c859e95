/*
 * Evaluates nodal fields at a point with three weights that are computed once from the corner
 * nodes and applied to every field alike. FieldsOf only packs spans, which own nothing, so the
 * state must outlive them.
 */
#include "plovar/analysis/interp_point.h"

#include <cassert>
#include <cstddef>

#include "plovar/frame/solver_state.h"

namespace plovar {

namespace {

std::size_t At(std::int32_t n) { return static_cast<std::size_t>(n - 1); }

}  // namespace

NodeFields FieldsOf(const SolverState& s) {
  return {s.vel.span(),  s.eri.span(),  s.er11.span(), s.er22.span(),
          s.er12.span(), s.er33.span(), s.sigi.span()};
}

PointValues InterpPoint(const MeshView& mesh, const NodeFields& fields, std::int32_t e, double px,
                        double py) {
  assert(e >= 1 && e <= mesh.nel());
  const std::int32_t n1 = mesh.node(e, 1), n2 = mesh.node(e, 2), n3 = mesh.node(e, 3);
  const double x1 = mesh.x(n1), y1 = mesh.y(n1);
  const double x2 = mesh.x(n2), y2 = mesh.y(n2);
  const double x3 = mesh.x(n3), y3 = mesh.y(n3);
  // Twice the signed triangle area. The three numerators below add up to d, so the weights sum to
  // 1, and the sign of the node orientation cancels. Corners (0,0), (1,0), (0,1) give d = 1, and
  // the point (0.25, 0.25) gets the weights 0.5, 0.25, 0.25.
  const double d = x1 * (y2 - y3) + x2 * (y3 - y1) + x3 * (y1 - y2);
  const double l1 = ((x2 * y3 - x3 * y2) + (y2 - y3) * px + (x3 - x2) * py) / d;
  const double l2 = ((x3 * y1 - x1 * y3) + (y3 - y1) * px + (x1 - x3) * py) / d;
  const double l3 = ((x1 * y2 - x2 * y1) + (y1 - y2) * px + (x2 - x1) * py) / d;
  const auto mix = [&](std::span<const double> f) {
    return l1 * f[At(n1)] + l2 * f[At(n2)] + l3 * f[At(n3)];
  };
  // Node n keeps its components at 2(n-1) and 2(n-1)+1, so node 3 reads entries 4 and 5.
  const auto mixVel = [&](int c) {
    return l1 * fields.vel[2 * At(n1) + c] + l2 * fields.vel[2 * At(n2) + c] +
           l3 * fields.vel[2 * At(n3) + c];
  };
  PointValues v;
  v.u1 = mixVel(0);
  v.u2 = mixVel(1);
  v.eri = mix(fields.eri);
  v.r11 = mix(fields.er11);
  v.r22 = mix(fields.er22);
  v.r12 = mix(fields.er12);
  v.r33 = mix(fields.er33);
  v.sigi = mix(fields.sigi);
  return v;
}

}  // namespace plovar
