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

// The strain accumulated along one upstream walk.
struct StrainWalk {
  double start;        // effective measure of the node's input strain components
  double path;         // effective rate times time summed over the steps of the walk
  std::int32_t steps;  // steps taken
  bool cut;            // stopped by kWalkStepLimit before the lower edge
};

TraceBox StrainBox(const SolverState& s);

// Walks from corner node i upstream in steps of length h (shorter where the speed lies below
// 0.001) until the point drops below the lower edge of box, clamping the radius to the box and
// adding the effective rate times the time of each step (the rate of the point before the
// step). The points are located through where, built on the mesh of s.
StrainWalk WalkUpstream(const SolverState& s, const PointLocator& where, const TraceBox& box,
                        double h, std::int32_t i);

// start + path, capped at 4: the strain the node brought into the mesh and the plastic strain
// of its way through it.
double EffectiveStrain(const StrainWalk& w);

// Recomputes epi of every node: each corner node walks upstream from its position in steps of
// 1/200 of the mesh height until it leaves the mesh through the lower edge, integrating the
// effective strain rate over the time of the way (the accumulated plastic strain that the flow
// stress hardens with: shear that reverses its sense, as at the entry and exit of a die, adds
// twice instead of cancelling) onto the effective measure of its input strain components; that
// sum (capped at 4.0) is its strain, and mid-side nodes take the mean of their corners. Walks
// cut at kWalkStepLimit are counted in one line of the iteration log.
void StrainTrace(SolverState& s);

}  // namespace plovar
