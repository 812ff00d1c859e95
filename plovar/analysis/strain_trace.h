#pragma once
// Accumulated effective strain by tracing every corner node upstream along the flow.

namespace plovar {

struct SolverState;

// Recomputes epi of every node: each corner node walks upstream from its position in steps of
// 1/200 of the mesh height until it leaves the mesh through the lower edge, integrating the
// strain-rate components on the way onto its input strain components; the effective measure of
// the sums (capped at 4.0) is its strain, and mid-side nodes take the mean of their corners.
void StrainTrace(SolverState& s);

}  // namespace plovar
