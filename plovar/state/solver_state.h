#pragma once
// The state of one call of the forming solver: what the host hands over in "solver.tmp", the
// element tables, the contact records and the values of the iteration loop.
//
// Index base: every number is 1-based as in the exchange file: nodes 1..nnod (corner nodes
// 1..ncorn, mid-side nodes after them), elements 1..nel, element slots 1..6, integration points,
// components. Arrays are read through their 1-based accessors (common/one_based.h): coord(c, i),
// epi(i), elnod(s, e), tri.shp(i, p), cnod(k).nrm(1).
// Units: those of "solver.tmp" (lengths in mm, speeds in m/s, stresses in MPa, temperatures in
// degrees C). Integers are 32-bit, reals 64-bit.

#include <cstdint>
#include <iosfwd>
#include <memory>

#include "common/one_based.h"
#include "progon/sparse_solver.h"
#include "plovar/state/elem_tables.h"
#include "plovar/state/material.h"

namespace plovar {

using common::Array1;
using common::Array2;
using common::Fixed1;
using common::Fixed2;

// ---------------------------------------------------------------------------------------------
// Contact records, built by ContactIni (contact_records.h)

// Contact-node record; a new record has every field zero.
struct ContactNode {
  std::int32_t node = 0;    // node number
  double fric = 0.0;        // friction factor
  Fixed1<double, 2> nrm;    // nrm(1..2): unit normal of the local frame
  Fixed1<double, 2> tng;    // tng(1..2): unit tangent of the local frame
  double xn = 0.0;          // position of the node along nrm (mm; target of the normal penalty)
  double xt = 0.0;          // position of the node along tng (mm; target of the friction)
  double vref = 0.0;        // sliding speed (m/s), at least 1e-15 as single precision
  double pen = 0.0;         // penalty multiplier
  std::int32_t iside1 = 0;  // second contact side found at the node (corners only), or -1
  std::int32_t iside2 = 0;  // first contact side found at the node, or -1
};

// Contact-side record: one element edge whose three nodes are all contact nodes.
struct ContactSide {
  std::int32_t na = 0;     // first corner node (node number)
  std::int32_t nm = 0;     // mid-side node
  std::int32_t nb = 0;     // second corner node
  Fixed1<double, 2> tng;   // unit tangent (P_na - P_nb)/|P_na - P_nb|
  Fixed1<double, 2> nrm;   // unit normal (-tng(2), tng(1))
  Fixed1<double, 3> detj;  // detj(p): Jacobian determinant of the element map at edge point p
};

// Contact sides of one element, in the order found (edge 3, then 1, then 2).
struct ElementSides {
  std::int32_t count = 0;                      // 0..3
  Fixed1<std::int32_t, 3> side{{-1, -1, -1}};  // side(c): number of the cside record
  Fixed1<std::int32_t, 3> edge{{-1, -1, -1}};  // edge(c): element edge 1..3 that it is
};

// ---------------------------------------------------------------------------------------------
// What survives from one call to the next in the same process: the counts, the material
// records, the two result values and the run-control values. Every array is per call.
struct SurvivingState {
  // Counts read from the file (kept until the next read overwrites them).
  std::int32_t nnod = 0;    // nodes
  std::int32_t ncorn = 0;   // corner nodes, numbered 1..ncorn
  std::int32_t nel = 0;     // elements
  std::int32_t nmat = 0;    // material records read (0..2)
  std::int32_t nnel = 6;    // nodes per element
  std::int32_t ncel = 3;    // corner nodes per element (they carry the mean stress)
  std::int32_t ndfel = 15;  // unknowns per element, ncel + 2*nnel
  std::int32_t neq = 0;     // unknowns of the system, 2*nnod + ncorn

  Fixed1<Material, 2> mat;  // mat(1): ordinary elements; mat(2): corners all coded 2 or 3

  double res1 = 0.0;  // forming stress of the last full step
  double res2 = 0.0;  // forming force of the last full step (res1 times the reference area)

  // Run control, set by the entry routines.
  std::int32_t islot = 0;  // log slot: 0..19 -> "solver_<islot+1>.log", else "solver.log"
  std::int32_t kmode = 1;  // 1 full step (PLOVAR), 0 contact-override variant (PLOVARGRN)
  std::int32_t kform = 1;  // element formulation: 1 velocity-pressure elements (always)
  double dtgrn = 0.0;      // factor of the effective-strain increment in the material update

  // Flow stress of the last evaluation of the material law; law codes without a formula keep
  // it (0 before the first evaluation in the process).
  double sigLast = 0.0;
};

// ---------------------------------------------------------------------------------------------
// The state of one call. The scalars of SurvivingState are copied in at the start of a call and
// back at its end; everything else starts empty and is released by FreeSolverState.
struct SolverState : SurvivingState {
  // Scalars of the exchange file.
  double fric = 0.0;   // friction factor of the tool contact
  double th1 = 0.0;    // heat-transfer coefficient of the outer surface in the tool-contact zone
  double th2 = 0.0;    // the same outside the zone
  double th3 = 0.0;    // surrounding temperature of that exchange (degrees C)
  double th4 = 0.0;    // read, not used
  double th5 = 0.0;    // lower axial limit of the tool-contact zone (mm)
  double th6 = 0.0;    // upper axial limit of the tool-contact zone (mm)
  double th7 = 0.0;    // temperature of the material entering the mesh (degrees C)
  double vmax = 0.0;   // largest node speed of the state as read (m/s), 0 if all at rest
  double vmax0 = 0.0;  // copy of vmax: reference speed of the iteration loop

  // Node arrays, nnod entries; (2, nnod) arrays are component fastest.
  // Coordinate 1 is the radius, coordinate 2 the axial position.
  Array2<double, 2> coord;    // coord(c, i): coordinates (mm); unchanged by the call
  Array1<std::int32_t> kode;  // boundary-condition code; unchanged by the call
  Array1<double> epi;         // effective strain (recomputed from the strain tensor on reading)
  Array2<double, 2> vel;      // vel(c, i): velocity (m/s)
  Array1<double> smean;       // mean stress (MPa)
  Array1<double> temp;        // temperature (degrees C)
  Array1<double> ep11, ep22, ep12, ep33;  // input strain tensor: 11, 22, shear 12, 33
  Array1<double> eri;                     // effective strain rate (1/s)
  Array1<double> sigi;                    // flow stress (MPa)
  Array1<double> er11, er22, er12, er33;  // strain rate: radial, axial, shear, hoop (1/s)
  Array1<double> s11, s22, s12, s33;      // stress: radial, axial, shear, hoop (MPa)
  Array1<double> visc;                    // nodal viscosity sigi/min(eri, 100)
  Array1<std::int32_t> icnod;             // contact-node record of the node, 1..ncnod, or -1

  // Element arrays, nel entries.
  // elnod(s, e): node of slot s of element e (slot order of TriTable); stored at
  // (e-1)*6 + (s-1) of elnod.span(), the layout of progon::Problem::elnod. While the frontal
  // solver runs an entry may be negative: read it by absolute value.
  Array2<std::int32_t, 6> elnod;

  // The sparse direct back end of the call (PLOVAR_SOLVER=sparse), which keeps its analysis of
  // the mesh from one iteration to the next; null when progon solves.
  std::shared_ptr<progon::SparseSolver> sparse;

  // Unknowns, neq entries: 1..nnod first velocity components, nnod+1..2*nnod second
  // components, 2*nnod+j mean stress of corner node j.
  Array1<double> vpValueSlv;

  // Element tables, rebuilt in every call.
  TriTable tri;
  Fixed1<EdgeTable, 3> edge;  // edge(k), k = 1..3

  // Contact records.
  std::int32_t ncnod = 0;       // contact nodes
  std::int32_t ncside = 0;      // contact sides
  Array1<ContactNode> cnod;     // cnod(k), k = 1..ncnod
  Array1<ContactSide> cside;    // cside(s), s = 1..ncside
  Array1<ElementSides> elside;  // elside(e), e = 1..nel

  // Iteration loop.
  std::int32_t iter = 0;   // current iteration, from 1
  std::int32_t itmax = 0;  // iteration limit: 80, or 14 when kmode = 0
  bool kcont = false;      // another iteration follows
  bool kupd = false;       // strain and temperature are recomputed in this iteration
  double vnmin = 0.0;      // smallest node speed of the current iterate
  double Krit_Gs = 0.0;    // relative change of the nodal-mean viscosity
  double Krit_V = 0.0;     // largest relative change of a node's speed
  double Krit_Def = 0.0;   // relative change of the largest effective strain
  double Krit_t = 0.0;     // relative change of the largest temperature
  std::int32_t traceCut = 0;  // upstream walks (one per corner node) cut off in the last trace
  std::int32_t updates = 0;   // iterations that recomputed the strain and the temperatures
  // The iteration log while IterSolver has it open, else null. The strain and thermal updates
  // write a one-line note there when a walk or the thermal line is stopped at its bound.
  std::ostream* log = nullptr;
};

// Releases every per-call array (node, element and contact arrays, vpValueSlv, the tables).
// The scalars of SurvivingState stay.
void FreeSolverState(SolverState& s);

}  // namespace plovar
