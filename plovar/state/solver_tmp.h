#pragma once
// The exchange file "solver.tmp": the host writes the input layout, the library replaces it
// by the output layout. Little-endian, packed, no record markers. Its reader, its writer and
// the check that the mesh it holds repeats no element.
//
// Input:  fric r8, nnod i4, ncorn i4, nel i4, nnod node blocks of 108 bytes (coord 2 r8, kode
//         i4, epi, vel 2, smean, temp, ep11, ep22, ep12, ep33, eri, sigi r8), nel x 6 i4 elnod,
//         nmat i4, nmat material blocks of 108 bytes (law i4, cf 7 r8, tp 6 r8), th1..th7 r8,
//         and dtgrn r8 only when kmode = 0.
// Output: fric, nnod, ncorn, nel, nnod node blocks of 140 bytes (coord, kode, epi, vel, smean,
//         temp, er11, er22, er12, er33, eri, sigi, s11, s22, s12, s33), res1 r8, res2 r8.

#include <cstdint>

#include "plovar/state/solver_state.h"

namespace plovar {

inline constexpr const char* kSolverFile = "solver.tmp";

inline constexpr std::int64_t kInputNodeBytes = 108;
inline constexpr std::int64_t kInputElementBytes = 24;
inline constexpr std::int64_t kMaterialBytes = 108;
inline constexpr std::int64_t kOutputNodeBytes = 140;

// Reads "solver.tmp" of the working directory in the input layout (dtgrn only when
// s.kmode = 0), allocates and fills the per-call arrays, computes vmax and vmax0 and replaces
// epi by the effective measure of the strain tensor. A missing or short file, negative
// counts, nmat above 2, ncorn outside 0..nnod and connectivity entries outside 1..nnod (corner
// entries outside 1..ncorn) are fatal errors naming the file and the item; a file of the output
// layout is named as such. (Values no forming process has: CheckPlausibleInput.)
void ReadSolverTmp(SolverState& s);

// Writes the output layout to a new file of a name of its own beside "solver.tmp" and renames
// it over "solver.tmp" (common::ReplaceFile), so the host never sees a torn file, two calls in
// one directory never exchange their outputs, and a link under the name is replaced, not
// followed. A failure to write is fatal.
void WriteSolverTmp(const SolverState& s);

// Stops with "Error in solver.tmp: elements a and b have the same three corners (i, j, k)"
// when two elements of the file share their three corner nodes (in any order), naming the first
// such pair in the file's element order. A repeated element doubles the material over its area,
// and many copies of one make the element ordering work without end. One pass with a hash table
// of the sorted corners.
void CheckDuplicateElements(const SolverState& s);

}  // namespace plovar
