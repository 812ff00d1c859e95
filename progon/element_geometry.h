#pragma once
// Geometry of an isoparametric element at the points of an integration rule: the Jacobian of the
// map from the reference element, its determinant and inverse, and the global derivatives of the
// shape functions. Every element routine of both programs takes its geometry from here and states
// only its own weak form.

#include <array>
#include <cstddef>
#include <span>

namespace progon {

// 2 x 2 matrix stored column by column: {J11, J21, J12, J22}.
using Mat2 = std::array<double, 4>;

// J11*J22 - J12*J21.
double Det2(const Mat2& J);

// Inverse of J for the given determinant (no guard against det = 0).
Mat2 Inv2(const Mat2& J, double det);

// The map at one point: J, its inverse and det J. det J keeps its sign (negative for a
// clockwise element).
struct JacobianAt {
  Mat2 J{};
  Mat2 Jinv{};
  double detJ = 0.0;
};

// Isoparametric map at point k (1-based) of an element with nn nodes at x, y:
// J11 = sum dN/dxi * x, J12 = sum dN/dxi * y, J21 = sum dN/deta * x, J22 = sum dN/deta * y.
// The tables hold entry (i, k) at (i-1) + (k-1)*nn.
JacobianAt Jacobian(int k, int nn, std::span<const double> dNdxi, std::span<const double> dNdeta,
                    std::span<const double> x, std::span<const double> y);

// Tables of an integration rule on the reference element of an element with nn nodes: weight of
// point k at k-1, derivatives of shape function i at point k at (i-1) + (k-1)*nn.
struct RuleTables {
  int nn = 0;
  std::span<const double> weights;
  std::span<const double> dNdxi;
  std::span<const double> dNdeta;
};

// What an element routine needs at one integration point of an element with NN nodes.
template <std::size_t NN>
struct PointGeometry {
  double detJ = 0.0;        // signed determinant of the map
  double weightDetJ = 0.0;  // det J * weight: the measure of the point
  std::array<double, NN> dNdx{};  // dN_i/dx at [i - 1]
  std::array<double, NN> dNdy{};  // dN_i/dy at [i - 1]
};

// Geometry at point k (1-based): dN_i/dx = Jinv11*dN_i/dxi + Jinv12*dN_i/deta,
// dN_i/dy = Jinv21*dN_i/dxi + Jinv22*dN_i/deta.
template <std::size_t NN>
PointGeometry<NN> EvaluatePoint(const RuleTables& rule, int k, std::span<const double> x,
                                std::span<const double> y) {
  const JacobianAt map = Jacobian(k, int(NN), rule.dNdxi, rule.dNdeta, x, y);
  const std::size_t base = std::size_t(k - 1) * NN;
  PointGeometry<NN> g;
  g.detJ = map.detJ;
  g.weightDetJ = map.detJ * rule.weights[std::size_t(k - 1)];
  for (std::size_t i = 0; i < NN; ++i) {
    const double dXi = rule.dNdxi[base + i];
    const double dEta = rule.dNdeta[base + i];
    g.dNdx[i] = map.Jinv[0] * dXi + map.Jinv[2] * dEta;
    g.dNdy[i] = map.Jinv[1] * dXi + map.Jinv[3] * dEta;
  }
  return g;
}

}  // namespace progon
