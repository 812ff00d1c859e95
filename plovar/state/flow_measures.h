#pragma once
// Measures of the axisymmetric flow shared by the analysis: the speed of a node and the
// effective measure of a strain or strain-rate tensor.

#include <cmath>
#include <cstdint>

#include "plovar/state/solver_state.h"

namespace plovar {

// sqrt(v1^2 + v2^2) of node i.
inline double NodeSpeed(const SolverState& s, std::int32_t i) {
  return std::sqrt(s.vel(1, i) * s.vel(1, i) + s.vel(2, i) * s.vel(2, i));
}

// Order in which the three squared differences of the normal components are summed. The
// measure is the same either way but for the last bits, and each caller keeps its own order so
// that its results stay the same to the bit.
enum class SquaresOrder : std::uint8_t {
  k11First,  // (a11-a22)^2 + (a22-a33)^2, then + (a33-a11)^2: strain rates, traced strains
  k33First,  // (a33-a11)^2 + (a22-a33)^2, then + (a11-a22)^2: strains read with the state
};

// sqrt(2/3 [(a11-a22)^2 + (a22-a33)^2 + (a33-a11)^2] + a12^2) for the components 11, 22,
// shear 12 (the engineering shear: sum of both cross derivatives) and hoop 33; 2/3 as single
// precision. For an isochoric tensor this is sqrt(2 a':a'), sqrt3 times the equivalent (von
// Mises) measure: the rate whose product with the shear flow stress is the plastic work, in
// shear as in stretching. (Counted as 4 a12^2, an engineering shear would count twice.)
double EffectiveMeasure(double a11, double a22, double a12, double a33,
                        SquaresOrder order = SquaresOrder::k11First);

}  // namespace plovar
