#pragma once
// The model of one indentation run: the run description read from "inp.dat", the layered grid
// (node and element records), the element tables, the solver data and the run-control values of
// the load stages. One Model lives for the whole run; every stage receives it by reference.
//
// Units: lengths in mm, stresses and moduli in MPa, strains dimensionless, loads in mN, areas in
// mm2, the indenter angle in radians. Numbers of nodes, elements, Gauss points, materials, load
// stages and steps are 1-based as in the files; the accessors below take them as they are.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "common/numbers.h"
#include "common/one_based.h"
#include "progon/progon.h"
#include "progon/sparse_solver.h"

namespace kestriva {

using common::kPi;
// Size of the load-stage tables dLoad and dLoadEff.
inline constexpr std::int32_t kMaxLoad = 50;
// Nodes per element and Gauss points per element of the four-node quadrilateral.
inline constexpr std::int32_t kNen = 4;
inline constexpr std::int32_t kNgp = 4;

// Element and material kernel of the analysis, chosen once per run on the command line.
enum class Formulation : std::uint8_t {
  kSpecified,     // the element of the stage routines: in-plane strains, no hoop strain,
                  // material 2 scaled by its yield-stress ratio, load summed over rings of sigY
  kAxisymmetric,  // solid of revolution: radial, axial, hoop and shear strain, each material's
                  // own E and nu, load from the nodal reactions of the contact nodes
};

// Plasticity law of the axisymmetric formulation, chosen once per run on the command line.
enum class Plasticity : std::uint8_t {
  kDeformation,  // deformation theory: the secant modulus of the total equivalent strain
  kIncremental,  // J2 flow: radial return from the plastic strain of the last loading step
};

// Bilinear stress-strain curve through the origin, the yield point (eps1, sig1) and a second
// point (eps2, sig2) on the hardening line.
struct Material {
  double nu = 0.0;    // Poisson's ratio
  double eps1 = 0.0;  // yield strain
  double sig1 = 0.0;  // yield stress (MPa)
  double eps2 = 0.0;  // strain of the second point
  double sig2 = 0.0;  // stress of the second point (MPa)
  double E = 0.0;     // derived: sig1 / eps1 (MPa)
  double Et = 0.0;    // derived: (sig2 - sig1) / (eps2 - eps1) (MPa)
};

// Saved nodal state, taken by SaveStepState at the end of every loading step and frozen during
// an unloading stage.
struct NodeSaved {
  double x = 0.0, y = 0.0;    // position (mm)
  double ux = 0.0, uy = 0.0;  // displacement (mm)
  double epsV = 0.0, epsX = 0.0, epsY = 0.0, epsXY = 0.0;
  double sigX = 0.0, sigY = 0.0, tauXY = 0.0;  // MPa
  double sigI = 0.0;                           // equivalent stress (MPa)
  double epsI = 0.0;                           // equivalent strain
  double epsT = 0.0, sigT = 0.0;               // hoop strain and stress (MPa)
  double rY = 0.0;                             // vertical reaction per radian (N/rad)
};

// Field group of an unloading stage: used both for the state `unl` (saved state plus sums) and
// for the sums `sum` of the step increments.
struct NodeUnload {
  double ux = 0.0, uy = 0.0;  // mm
  double epsV = 0.0, epsX = 0.0, epsY = 0.0, epsXY = 0.0;
  double sigX = 0.0, sigY = 0.0, tauXY = 0.0;  // MPa
  double sigI = 0.0;                           // MPa
  double epsI = 0.0;
  double epsT = 0.0, sigT = 0.0;  // hoop strain and stress (MPa)
  double rY = 0.0;                // vertical reaction per radian (N/rad)
};

// Sliding contact of a node on the indenter surface (the contact on the deformed surface of the
// axisymmetric formulation): the node's two unknowns are solved in the frame of the surface
// normal (nx, ny), a unit vector into the indenter, and the tangent (-ny, nx); the normal one is
// prescribed (un), the tangential one is free. Off for every other node.
struct FaceHold {
  bool on = false;
  double nx = 0.0, ny = 0.0;
  double un = 0.0;  // displacement along the normal that puts the node on the surface (mm)
  // With Coulomb friction (Model::friction > 0): a stuck node is held at its stick point, fixed
  // to the indenter (radius stickX, height stickDY above the apex), its tangential displacement
  // ut prescribed too; a slipping node carries the friction force ft along the tangent (N/rad,
  // applied in element loadElem, one of its elements).
  bool stuck = false;
  double stickX = 0.0, stickDY = 0.0;  // mm
  double ut = 0.0;                     // mm
  double ft = 0.0;                     // N/rad
  std::int32_t loadElem = 0;
};

// Plastic state of a node under incremental plasticity, at the end of the last plastic
// increment: the plastic strain (tensor components, trace zero) and the equivalent plastic
// strain.
struct NodePlastic {
  double epsX = 0.0, epsY = 0.0, epsT = 0.0, epsXY = 0.0;
  double bar = 0.0;
};

// Node record. Every real starts at zero except Es (1.0, set by GenGrid).
struct Node {
  double x = 0.0, y = 0.0;    // undeformed position (mm); moved only during an unloading solve
  double ux = 0.0, uy = 0.0;  // displacement from (x, y) (mm): total while loading, increment
                              // of the step during an unloading solve; prescribed values before
                              // a solve
  double epsV = 0.0;          // volumetric strain epsX + epsY
  double epsX = 0.0, epsY = 0.0;
  double epsXY = 0.0;                          // tensor shear strain (half the engineering shear)
  double sigM = 0.0;                           // mean stress (MPa)
  double sigX = 0.0, sigY = 0.0, tauXY = 0.0;  // MPa
  double sigI = 0.0;                           // equivalent (flow) stress (MPa)
  double Es = 0.0;                             // secant modulus (MPa)
  double epsI = 0.0;                           // equivalent strain
  double epsT = 0.0;           // hoop strain (axisymmetric formulation; 0 in the specified one)
  double sigT = 0.0;           // hoop stress (MPa; axisymmetric formulation)
  double rY = 0.0;             // vertical reaction force per radian of circumference on the
                               // node (N/rad; axisymmetric formulation)
  double rX = 0.0;             // radial reaction force per radian (N/rad; axisymmetric
                               // formulation, loading steps)
  double epsRes = 0.0;                         // residual plastic strain left by the last unloading
  double epsIUnl = 0.0;    // equivalent strain at the start of the last unloading
  double sigIUnl = 0.0;    // equivalent stress at the start of the last unloading (MPa)
  NodeSaved sav;           // state at the end of the last loading step
  NodeUnload unl;          // state during an unloading stage
  NodeUnload sum;          // sums of the unloading increments
  FaceHold face;           // sliding contact on the indenter surface (loading steps)
  NodePlastic plas;        // plastic state of incremental plasticity (zero otherwise)
  double dU = 0.0;         // convergence measure of the node in the last solver iteration
  std::int32_t code = 0;   // boundary code: 0 interior, 1 outer edge / free top, 8 bottom on
                           // the axis, 9 top on the axis, 10 top surface / contact, 11 bottom,
                           // 12 axis
  std::int32_t layer = 0;  // 2 if the node belongs to any material-2 element, else 1
};

// Element record: corner node numbers (1-based; corner1 upper outer, corner2 upper inner,
// corner3 lower inner, corner4 lower outer) and the material number (1 or 2). These corners
// are always positive: the frontal solver marks its copy `elnod`, never this record.
struct Element {
  std::array<std::int32_t, kNen> corners{};  // corner k: corner(k)
  std::int32_t mat = 0;

  // Corner k = 1 .. 4.
  std::int32_t corner(std::int32_t k) const {
    return common::At1(std::span<const std::int32_t>(corners), k);
  }
  std::int32_t& corner(std::int32_t k) { return common::At1(std::span<std::int32_t>(corners), k); }
};

// One entry of the contact list of ContactForce.
struct ContactNode {
  double x = 0.0;     // generated radius of the node (mm)
  double sigY = 0.0;  // MPa
  double sigI = 0.0;  // MPa
  double epsI = 0.0;
};

struct Model {
  // ---- Run description ("inp.dat"), set by DataIni ----
  double pi = kPi;
  double hLayer1 = 0.0;            // thickness of the lower sublayer of a period (mm)
  double hLayer2 = 0.0;            // thickness of the upper sublayer of a period (mm)
  std::int32_t nPeriod = 0;        // periods stacked from the bottom to the top surface
  double Width = 0.0;              // width of the specimen from the axis (mm)
  std::int32_t nyLayer1 = 0;       // nodes across a lower sublayer of the two fine top periods
  std::int32_t nyLayer2 = 0;       // nodes across an upper sublayer of the two fine top periods
  std::int32_t nx = 0;             // node columns across the width
  std::int32_t nxFine = 0;         // fine column intervals next to the axis
  double fineFrac = 0.0;           // fraction of Width for the fine columns
  double adaptK = 0.0;             // grading parameter of GridAdapt
  double alpha = 0.0;              // indenter half-angle between face and axis (radians)
  std::array<Material, 2> mats{};  // material 1 at mats[0]; use mat(m)

  // ---- Run options (command line), fixed before DataIni ----
  Formulation formulation = Formulation::kSpecified;
  double tipRadius = 0.0;  // radius of the spherical tip blended into the cone (mm); 0: sharp
  bool inpStages = true;   // the stage lines of "inp.dat" drive the run (false: a stage file)
  double friction = 0.0;   // Coulomb coefficient of the indenter surface (axisymmetric
                           // formulation); 0: frictionless
  Plasticity plasticity = Plasticity::kDeformation;  // axisymmetric formulation only
  // Keep the states at the contact events inside a step (events below), for their log lines.
  bool logEvents = false;
  // The states at the contact events of the step being solved, in order: dH, P, Ssr, F,
  // SiMean, EiMean as a step's result line gives them (filled by the contact rule of the
  // axisymmetric formulation when logEvents is set; cleared at the start of each step solve).
  std::vector<std::array<double, 6>> events;
  // The sparse direct back end that solves the run's systems, keeping its analysis of the grid
  // from one solve to the next; null when progon solves them.
  std::shared_ptr<progon::SparseSolver> sparse;

  // Load-stage table.
  std::int32_t nLoad = 0;                   // number of load stages, 0 .. kMaxLoad
  std::int32_t nStep = 0;                   // steps per loading stage
  std::int32_t kUnload = 0;                 // unloading step multiplier
  common::Fixed1<double, kMaxLoad> dLoad;     // depth change of stage i: dLoad(i) (mm)
  common::Fixed1<double, kMaxLoad> dLoadEff;  // depth change applied by loading stage i (mm)

  // ---- Grid, set by GenGrid ----
  std::int32_t nn = 0;    // number of nodes
  std::int32_t ne = 0;    // number of elements
  std::int32_t Npov = 0;  // number of nodes with a non-zero boundary code
  double Xmin = 0.0, Xmax = 0.0, Ymin = 0.0, Ymax = 0.0;  // extents before GridAdapt (mm)
  std::vector<Node> nodes;                                // node n at nodes[n - 1]; use node(n)
  std::vector<Element> elems;                             // element e at elems[e - 1]; use elem(e)

  // ---- Element tables, set by ELEMENT_DATA_INI ----
  static constexpr std::int32_t nen = kNen;  // nodes per element
  static constexpr std::int32_t ngp = kNgp;  // Gauss points per element
  // Each table is read through common::MatrixView (rows: 2 for gpt, nen for the shape-function
  // tables; columns: the Gauss points) or common::At1 (gwt).
  std::vector<double> gpt;     // xi, eta of Gauss point g: rows 1, 2 of column g
  std::vector<double> gwt;     // weight of Gauss point g: entry g
  std::vector<double> shapeN;  // N_k at Gauss point g: entry (k, g)
  std::vector<double> dNdXi;   // dN_k/dxi at Gauss point g: entry (k, g)
  std::vector<double> dNdEta;  // dN_k/deta at Gauss point g: entry (k, g)

  // ---- Solver data, set by ELDataIniSolver ----
  std::int32_t maxIter = 0;  // iteration limit of Solver (30)
  std::int32_t nel = 0;      // elements of the frontal solve (= ne)
  std::int32_t nnel = 0;     // node slots per element (4)
  std::int32_t nnod = 0;     // nodes of the frontal solve (= nn)
  std::int32_t ncel = 0;     // slots carrying a third unknown (0)
  std::int32_t ncn = 0;      // unknowns per element (8)
  std::int32_t neq = 0;      // equations (2 nn)
  // Corner list for the frontal solver: slot s of element e is entry (s, e) of a
  // common::MatrixView of nnel rows. The solver negates entries while it runs; read it with
  // absolute values.
  std::vector<std::int32_t> elnod;
  // Solution vector, 2 nn entries: x displacement of node i at entry i, y displacement at
  // entry nn + i. Use ux(i), uy(i).
  std::vector<double> vpValueSlv;
  double yTip = 0.0;      // height of the indenter apex (mm)
  double yAxisTop = 0.0;  // highest y of the nodes on the axis (mm)

  // ---- Run control of the load stages ----
  std::int32_t iLoad = 0;  // current load stage, 1-based
  std::int32_t iStep = 0;  // current step of the stage, 1-based
  double dH = 0.0;         // current indentation depth (mm)
  double P = 0.0;          // indenter load (mN)
  double Ssr = 0.0;        // mean contact normal stress (MPa)
  double F = 0.0;          // contact area (mm2)
  double SiMean = 0.0;     // area-mean equivalent stress under the indenter (MPa)
  double EiMean = 0.0;     // area-mean equivalent strain under the indenter
  // Values at the end of the last loading stage; zero until a loading stage has ended.
  double dHMax = 0.0, PMax = 0.0, SsrMax = 0.0, FMax = 0.0, SiMeanMax = 0.0, EiMeanMax = 0.0;
  // The element equations carry the initial-strain load of the nodes' plastic strain: set
  // for the solves of a loading step under incremental plasticity, clear otherwise.
  bool initialStrainLoad = false;
  bool reSolve = false;       // set by the contact checks when a contact node was released
  std::int32_t nContact = 0;  // contact nodes still pressing on the indenter
  double Krit_Gs = 0.0;       // relative change of the mean secant modulus
  double Krit_U = 0.0;        // largest nodal displacement change / hLayer1
  std::vector<ContactNode> contactList;  // contact nodes of the last ContactForce, in node order

  // ---- 1-based accessors ----
  Node& node(std::int32_t n) { return common::At1(std::span<Node>(nodes), n); }
  const Node& node(std::int32_t n) const { return common::At1(std::span<const Node>(nodes), n); }
  Element& elem(std::int32_t e) { return common::At1(std::span<Element>(elems), e); }
  const Element& elem(std::int32_t e) const {
    return common::At1(std::span<const Element>(elems), e);
  }
  Material& mat(std::int32_t m) { return common::At1(std::span<Material>(mats), m); }
  const Material& mat(std::int32_t m) const {
    return common::At1(std::span<const Material>(mats), m);
  }
  // Solution of node i from vpValueSlv.
  double ux(std::int32_t i) const { return common::At1(std::span<const double>(vpValueSlv), i); }
  double uy(std::int32_t i) const {
    return common::At1(std::span<const double>(vpValueSlv), nn + i);
  }

  // The problem description for progon, viewing elnod and vpValueSlv.
  progon::Problem problem() {
    progon::Problem p;
    p.nnod = nnod;
    p.nel = nel;
    p.nnel = nnel;
    p.ncel = ncel;
    p.ncorn = 0;
    p.elnod = std::span<std::int32_t>(elnod);
    p.vpValueSlv = std::span<double>(vpValueSlv);
    p.stopNearSingular = true;  // a stiffness: a nearly singular one gives no result
    return p;
  }
};

}  // namespace kestriva
