#pragma once
// Small helpers shared by the element routines of both programs.

#include <array>
#include <span>

namespace progon {

// 2 x 2 matrix stored column by column: {J11, J21, J12, J22}.
using Mat2 = std::array<double, 4>;

// J11*J22 - J12*J21.
double Det2(const Mat2& J);

// Inverse of J for the given determinant (no guard against det = 0).
void Inv2(const Mat2& J, Mat2& Jinv, double det);

// Isoparametric map at quadrature point k (1-based) of an element with nn nodes:
// J11 = sum dN/dxi * x, J12 = sum dN/dxi * y, J21 = sum dN/deta * x, J22 = sum dN/deta * y.
// The tables hold entry (i, k) at (i-1) + (k-1)*nn. detJ keeps its sign (negative for a
// clockwise element). nq is not used.
void Jacobian(Mat2& J, Mat2& Jinv, int k, int nq, int nn, std::span<const double> dNdxi,
              std::span<const double> dNdeta, std::span<const double> x, std::span<const double> y,
              double& detJ);

// Imposes u_m = v (m 1-based) on an element matrix of order n (column by column) and its
// right-hand side; the diagonal est(m, m) is kept, so a symmetric matrix stays symmetric.
void FixDof(int m, double v, int n, std::span<double> est, std::span<double> r);

}  // namespace progon
