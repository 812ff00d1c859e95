/*
 * Locates the element for a point by scanning corner centroids and testing containment only on an
 * element that has just become the nearest. All geometry is read through a MeshView.
 */
#include "plovar/analysis/find_element.h"

#include <cmath>

#include "plovar/analysis/tri_area.h"
#include "plovar/frame/solver_state.h"

namespace plovar {

bool Contains(const MeshView& mesh, std::int32_t e, double px, double py) {
  const std::int32_t n1 = mesh.node(e, 1), n2 = mesh.node(e, 2), n3 = mesh.node(e, 3);
  const double x1 = mesh.x(n1), y1 = mesh.y(n1);
  const double x2 = mesh.x(n2), y2 = mesh.y(n2);
  const double x3 = mesh.x(n3), y3 = mesh.y(n3);
  const double a0 = TriArea(x1, y1, x2, y2, x3, y3);
  const double a1 = TriArea(px, py, x2, y2, x3, y3);
  const double a2 = TriArea(x1, y1, px, py, x3, y3);
  const double a3 = TriArea(x1, y1, x2, y2, px, py);
  // Inside, the three parts add up to a0; outside they exceed it. Corners (0,0), (1,0), (0,1) with
  // the point (1,1) give 1.5 - 0.5 = 1, so the test fails.
  return a1 + a2 + a3 - a0 <= kAreaTolerance;
}

Centroid CornerCentroid(const MeshView& mesh, std::int32_t e) {
  const std::int32_t n1 = mesh.node(e, 1), n2 = mesh.node(e, 2), n3 = mesh.node(e, 3);
  return {(mesh.x(n1) + mesh.x(n2) + mesh.x(n3)) / 3.0, (mesh.y(n1) + mesh.y(n2) + mesh.y(n3)) / 3.0};
}

double Distance(const Centroid& c, double px, double py) {
  return std::sqrt((c.x - px) * (c.x - px) + (c.y - py) * (c.y - py));
}

// The view borrows the state's arrays and must not outlive them.
MeshView MeshOf(const SolverState& s) { return {s.coord.span(), s.elnod.span()}; }

std::int32_t FindElement(const MeshView& mesh, double px, double py) {
  double dmin = kFarthest;
  std::int32_t nearest = -1;
  const std::int32_t nel = mesh.nel();
  for (std::int32_t e = 1; e <= nel; ++e) {
    const double d = Distance(CornerCentroid(mesh, e), px, py);
    // A tie replaces the earlier element; a centroid beyond kFarthest is never taken.
    if (d <= dmin) {
      nearest = e;
      dmin = d;
      if (Contains(mesh, e, px, py)) break;
    }
  }
  // Still -1 here if no element came within kFarthest.
  return nearest < 1 ? 1 : nearest;
}

}  // namespace plovar
