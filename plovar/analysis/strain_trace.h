#pragma once
// Accumulated effective strain by tracing every corner node upstream along the flow.

#include <cstdint>

namespace plovar {

struct SolverState;
class PointLocator;

// Bound on the steps of one upstream walk: 50 times the 200 steps that span the mesh height.
// A walk that has not left the mesh through its lower edge by then (material at rest, flow
// away from the lower edge, closed circulation) is cut and keeps the components reached.
inline constexpr std::int32_t kWalkStepLimit = 10000;

// Bounding box of the nodes, widened by 0.001 on every side.
struct TraceBox {
  double x1min, x1max;  // radius
  double x2min, x2max;  // axial position
};

// The strain components accumulated along one upstream walk.
struct StrainWalk {
  double e11, e22, e12, e33;  // radial, axial, shear, circumferential
  std::int32_t steps;         // steps taken
  bool cut;                   // stopped by kWalkStepLimit before the lower edge
};

TraceBox StrainBox(const SolverState& s);

// Walks from corner node i upstream in steps of length h (shorter where the speed lies below
// 0.001) until the point drops below the lower edge of box, clamping the radius to the box and
// adding rate times time of each step to the node's input strain components. The points are
// located through where, built on the mesh of s.
StrainWalk WalkUpstream(const SolverState& s, const PointLocator& where, const TraceBox& box,
                        double h, std::int32_t i);

// Effective measure sqrt(2/3 [(E11-E22)^2 + (E22-E33)^2 + (E33-E11)^2] + 4 E12^2), capped at 4.
double EffectiveStrain(const StrainWalk& w);

// Recomputes epi of every node: each corner node walks upstream from its position in steps of
// 1/200 of the mesh height until it leaves the mesh through the lower edge, integrating the
// strain-rate components on the way onto its input strain components; the effective measure of
// the sums (capped at 4.0) is its strain, and mid-side nodes take the mean of their corners.
// Walks cut at kWalkStepLimit are counted in one line of the iteration log.
void StrainTrace(SolverState& s);

}  // namespace plovar
