#pragma once
// Forming stress and force of a step from the power balance.

namespace plovar {

struct SolverState;

// Radius and axial speed of the reference circle: the largest radius and the largest axial
// velocity over the nodes coded 10 or 74 (both 0 without such nodes).
struct ReferenceCircle {
  double rmax = 0.0;
  double wmax = 0.0;
};

// Power of plastic deformation over the volume of revolution:
// sum over elements and the seven points of sigi * eri * 1000 * 2 pi r * detJ * wt.
double DeformationPower(const SolverState& s);

// Friction power over the contact sides whose two end corners are both coded 73: the law's
// friction stress times the node's speed over each node's share of the side's surface of
// revolution (ContactFrictionPower), times 1000 * 2 pi; the power of the drag the flow felt.
double FrictionPower(const SolverState& s);

ReferenceCircle ReferenceCircleOf(const SolverState& s);

// Sets res1 (forming stress) and res2 (forming force) from the deformation power over the
// elements and the friction power over the tool-contact sides, divided by the speed and the
// area of the reference circle of the nodes coded 10 or 74:
// res1 = (Wf + Wd)/(wmax * pi rmax^2 * 1000), res2 = pi rmax^2 * res1.
// Without a reference circle (zero divisor) both are set to 0.0.
void PowerBalance(SolverState& s);

}  // namespace plovar
