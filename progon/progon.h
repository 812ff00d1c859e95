#pragma once
// progon: frontal solver for finite-element systems given element by element.
//
// Equation numbering (1-based): unknown 1 of node n is equation n, unknown 2 is equation
// nnod + n, unknown 3 (only nodes 1..ncorn carry it) is equation 2*nnod + n.

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace progon {

inline constexpr std::int64_t kDefaultMemlim = 512000000;  // memory units: integer 1, double 2

// Element routine: called once per element e = 1..nel with est (ncn x ncn, column by column:
// est[(k-1) + (l-1)*ncn] is the coefficient of unknown l in the equation of unknown k) and r
// (ncn entries), both cleared by the solver. Element unknowns are ordered: first components of
// all element nodes, then second components, then the third unknowns of the ncel leading nodes.
// While the solver runs, one elnod entry per node is negative: read elnod with absolute values.
using ElementRoutine = std::function<void(std::int32_t e, std::span<double> est,
                                          std::span<double> r, std::int32_t ncn)>;

// How the front is updated after each pivot.
//  - OnePivot: every pivot updates the whole front at once, each entry formed in double from the
//    single precision front and stored back in single precision.
//  - Blocked: only the fully summed rows and columns (where pivots are searched) follow every
//    pivot; the updates of up to kBlockPivots pivots to the rest of the front are accumulated in
//    double precision and applied at once, each entry rounded to single precision once. The
//    pivots, the stored front and the equation store are the same as with OnePivot; the results
//    differ from it in the last digits of single precision. The sums over the pending pivots are
//    formed in a fixed order (pivot by pivot, in pivot order), so the blocked path is as
//    reproducible as the one-pivot path: the same binary gives the same bits on every x86-64
//    machine, whatever vector units it has.
//  - ByFrontWidth: Blocked for fronts of at least kBlockedFrontMin equations, OnePivot below.
//    In the Release build, without 512-bit vectors the one-pivot update is the faster up to
//    fronts of about 180 and the blocked one from about 250 (1.3 times at 304); with them the
//    one-pivot update is the faster up to about 300. The threshold does not follow the
//    processor, so the results do not either (bench_progon's sweep of plate fronts).
enum class UpdatePath { OnePivot, Blocked, ByFrontWidth };

// Reciprocal condition estimate of a factorisation (progon: smallest over largest pivot
// magnitude; CHOLMOD's estimate) below which a solve with stopNearSingular forms its residual.
// On the indentation example it lies near 1e-2 (no residual is formed); the radius weighting
// of the axisymmetric formulation brings it to 1e-9 on grids that meet their closed forms
// (there the residual decides), a soft layer 1e10 times less stiff than the one above to 1e-10.
inline constexpr double kSuspectRcond = 1.0e-6;

// Largest relative residual (solve_residual.h) of a frontal solution with stopNearSingular. The
// single-precision front leaves at most 8e-7 of the right-hand side on the indentation
// example, 2e-6 on its grid refined four times and 5e-6 on the axisymmetric closed-form grid
// (whose unscaled condition estimate is 5e-10 from the weighting by the radius alone); a soft
// layer 1e10 times less stiff than the one above it leaves 4e-2.
inline constexpr double kFrontalResidualMax = 1.0e-3;

// Narrowest front for which ByFrontWidth takes the blocked update.
inline constexpr std::int32_t kBlockedFrontMin = 200;

// Pivots whose updates the blocked path gathers before applying them to the rest of the front.
inline constexpr std::int32_t kBlockPivots = 32;

// The problem description owned by the calling program.
struct Problem {
  std::int32_t nnod = 0;   // number of nodes
  std::int32_t nel = 0;    // number of elements
  std::int32_t nnel = 0;   // node slots per element
  std::int32_t ncel = 0;   // leading slots whose node carries a third unknown
  std::int32_t ncorn = 0;  // nodes 1..ncorn carry a third unknown
  // Connectivity, 1-based node numbers: slot s of element e at elnod[(e-1)*nnel + (s-1)].
  std::span<std::int32_t> elnod;
  // Solution vector (neq entries): right-hand side during the solve, solution on return.
  std::span<double> vpValueSlv;
  std::int64_t memlim = kDefaultMemlim;
  UpdatePath update = UpdatePath::ByFrontWidth;
  // Whether a solution that misses its right-hand side (its relative residual, formed from the
  // element contributions, above the back end's bound) stops the solve with StopNearSingular's
  // message: the system is singular or nearly so. The residual costs one more pass over the
  // elements and is formed where the factorisation's reciprocal condition estimate lies below
  // kSuspectRcond. Set for stiffness matrices (the indentation program).
  bool stopNearSingular = false;

  std::int32_t neq() const { return 2 * nnod + ncorn; }
  std::int32_t ncn() const { return 2 * nnel + ncel; }
};

// Outputs of the sizing pass; all 0 when the problem does not fit into memlim.
struct Sizes {
  std::int32_t nfill = 0;
  std::int32_t nfront = 0;
  std::int32_t nistor = 0;
  std::int32_t nastor = 0;
  std::int32_t nspill = 0;
};

// Solves the problem: vpValueSlv holds the solution on return, elnod is as before the call.
// Failures end the process with their message.
void progon(Problem& problem, const ElementRoutine& element, std::int32_t kform = 1);

// Marks the last element of every node by negating its first slot holding the node.
void MarkLastNodes(Problem& problem);

// Sizing pass over the marked connectivity.
Sizes ProgonSize(const Problem& problem, std::int32_t kform, std::int64_t memlim);

// Runs the elimination within the life of the scratch file, then restores the signs of elnod.
void ProgonRun(Problem& problem, const ElementRoutine& element, const Sizes& sizes,
               std::int32_t kform);

// A scratch file name of this process: the time of day, the process id and a count of the names
// given out, "HHMMSS_<pid>_<n>.tmp". Two solves never get the same name from it; the scratch
// file is still created exclusively, so a clash with a file of another machine's process on a
// shared directory only moves on to the next name.
std::string ScratchName();

// The stop of a solve whose factorisation or residual says that the system is singular or so
// nearly singular that its solution is rounding noise where the grid responds least; the
// evidence names the back end's measure and its bound ("smallest over largest pivot 3.1e-09,
// below 1.0e-07"). The same message on every back end.
[[noreturn]] void StopNearSingular(std::string_view evidence);

// A number as the messages of the solvers write it: "4.19e-11".
std::string Scientific(double value);

// Memory units charged for a front of width f: 2*f*f + 6*f.
std::int64_t FrontMemory(std::int64_t f);

}  // namespace progon
