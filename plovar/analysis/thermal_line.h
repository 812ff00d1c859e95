#pragma once
// Temperature field of the steady forming flow: a radial line of 50 material points carried
// through the mesh by the flow, with transient radial heat conduction on it.

#include <cstdint>
#include <span>

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// The line and its passage.

// Bounding box of the mesh in mesh units (mm); ThermalLine works on its own copy in line units.
struct ThermalBox {
  double x1min = 0.0;  // radius
  double x1max = 0.0;
  double x2min = 0.0;  // axial position
  double x2max = 0.0;
};

// How the passage of the line went.
struct ThermalLineRun {
  std::int32_t steps = 0;      // time steps run
  std::int32_t stepLimit = 0;  // bound on the time steps (0 when the line could not start)
  bool left = false;           // every point passed the upper edge within the bound
  double dt = 0.0;             // time step (s)
};

// Number of time steps (a real number) for a passage time tp and the stability step dt0 of the
// finest point spacing: tp/dt0, at most 1000; a count below 200 becomes 100.
double ThermalStepCount(double tp, double dt0);

// Solves the tridiagonal system of order n = diag.size() whose row i holds sub(i) left of the
// diagonal, diag(i) on it and sup(i) right of it (sub(1) and sup(n) are not used) by Gaussian
// elimination with partial pivoting (LAPACK dgtsv). The solution replaces rhs; sub, diag and
// sup are overwritten. A zero pivot (a singular system) is a fatal stop.
void SolveTridiagonal(std::span<double> sub, std::span<double> diag, std::span<double> sup,
                      std::span<double> rhs);

// The nearest-point rule at one position of the line: a node whose squared distance (mesh
// units) to a point of the line (r, z in line units, temperature t) falls below dmin of the node
// takes that point's temperature and distance; of equal distances the earlier point keeps the
// node. Over the passage every node ends with the temperature of the point that came nearest.
void AssignNodes(SolverState& s, std::span<const double> r, std::span<const double> z,
                 std::span<const double> t, std::span<double> dmin);

// Carries the line from the entry plane (the lower edge of box) through the mesh until every
// point has passed the upper edge, and gives every node the temperature of the line point that
// came nearest to it: writes s.temp. Reads coord, elnod, vel, eri, sigi, vmax, fric, th1 to th7
// and the thermal properties of material 1. A line that cannot start (no flow, a mesh without
// width or without elements) leaves temp as it is; a line that has not left the mesh after
// 20 times the regular number of steps stops there with the temperatures reached.
ThermalLineRun ThermalLine(SolverState& s, ThermalBox box);

// ---------------------------------------------------------------------------------------------
// The thermal update of the iteration.

// Bounding box of all nodes (mm).
ThermalBox ThermalMeshBox(const SolverState& s);

// Recomputes temp of every node: takes the bounding box of the mesh and carries a radial line
// of 50 points from the entry plane through the mesh (ThermalLine), solving transient radial
// heat conduction with plastic-work heating, surface exchange and friction heat on the way;
// every node takes the temperature of the line point that came nearest to it. A line that
// cannot start or is stopped at its bound is noted in one line of the iteration log.
void ThermalStep(SolverState& s);

}  // namespace plovar
