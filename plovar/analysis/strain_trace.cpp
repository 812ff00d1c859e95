/*
 * Computes the strain of each corner node by following the flow backwards in time. One box, one
 * step length and one PointLocator serve all walks; each walk sums rate times time, and the capped
 * total goes into epi. MidSideMeans must come after the loop, because it averages finished corner
 * values.
 */
#include "plovar/analysis/strain_trace.h"

#include <cmath>
#include <string>

#include "plovar/analysis/iter_log.h"
#include "plovar/analysis/node_fields.h"
#include "plovar/analysis/point_location.h"
#include "plovar/state/flow_measures.h"
#include "plovar/state/solver_state.h"

namespace plovar {

namespace {

constexpr double kBoxMargin = double(0.001f);   // widening of the box on every side
constexpr double kSpeedFloor = double(0.001f);  // slowest speed a step is taken with
constexpr double kStrainCap = 4.0;

}  // namespace

TraceBox StrainBox(const SolverState& s) {
  // The limits start inverted, so the first node within 1e6 of zero replaces all four.
  TraceBox b{1.0e6, -1.0e6, 1.0e6, -1.0e6};
  for (std::int32_t i = 1; i <= s.nnod; ++i) {
    const double x1 = s.coord(1, i);
    const double x2 = s.coord(2, i);
    if (x1 <= b.x1min) b.x1min = x1;
    if (x1 >= b.x1max) b.x1max = x1;
    if (x2 <= b.x2min) b.x2min = x2;
    if (x2 >= b.x2max) b.x2max = x2;
  }
  // The stop line of the walks thus lies 0.001 below the lowest node.
  b.x1min -= kBoxMargin;
  b.x2min -= kBoxMargin;
  b.x1max += kBoxMargin;
  b.x2max += kBoxMargin;
  return b;
}

StrainWalk WalkUpstream(const SolverState& s, const PointLocator& where, const TraceBox& box,
                        double h, std::int32_t i) {
  const MeshView mesh = MeshOf(s);
  const NodeFields fields = FieldsOf(s);
  // The measure of the input components as the reader takes it (the same order of sums).
  StrainWalk w{EffectiveMeasure(s.ep11(i), s.ep22(i), s.ep12(i), s.ep33(i), SquaresOrder::k33First),
               0.0, 0, false};
  double px = s.coord(1, i);
  double py = s.coord(2, i);
  while (py >= box.x2min) {
    // Tested after the loop condition, so a walk that crosses the lower edge on its last permitted
    // step does not count as cut.
    if (w.steps >= kWalkStepLimit) {
      w.cut = true;
      break;
    }
    ++w.steps;
    const PointValues v = InterpPoint(mesh, fields, where.Find(px, py), px, py);
    double speed = std::sqrt(v.u1 * v.u1 + v.u2 * v.u2);
    // Keeps dt finite at rest. With h = 0.2 dt is at most 200, so a point at speed 0.0005 moves
    // 0.1 instead of 0.2.
    if (speed <= kSpeedFloor) speed = kSpeedFloor;
    const double dt = h / speed;
    px = px - dt * v.u1;
    py = py - dt * v.u2;
    // Only the radius is clamped; the axial position must be free to pass the lower edge, which
    // ends the loop.
    if (px <= box.x1min) px = box.x1min;
    if (px >= box.x1max) px = box.x1max;
    w.path = w.path + dt * v.eri;
  }
  return w;
}

double EffectiveStrain(const StrainWalk& w) {
  const double e = w.start + w.path;
  return e >= kStrainCap ? kStrainCap : e;
}

void StrainTrace(SolverState& s) {
  // Without elements there is no flow to trace through: the strains stay as they are.
  if (s.nel < 1) return;
  const TraceBox box = StrainBox(s);
  // The height includes both margins: a mesh 39.998 high gives a box of 40 and h = 0.2.
  const double h = (box.x2max - box.x2min) / 200.0;
  const PointLocator where(MeshOf(s));
  std::int32_t cut = 0;
  for (std::int32_t i = 1; i <= s.ncorn; ++i) {
    const StrainWalk w = WalkUpstream(s, where, box, h, i);
    if (w.cut) ++cut;
    s.epi(i) = EffectiveStrain(w);
  }
  MidSideMeans(s, s.epi);
  s.traceCut = cut;
  if (cut > 0) {
    TraceNote(s, "StrainTrace: " + std::to_string(cut) + " upstream walks cut after " +
                     std::to_string(kWalkStepLimit) + " steps above the lower edge");
  }
}

}  // namespace plovar
