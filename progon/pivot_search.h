#pragma once
// The pivot search of the elimination, kept with the front from one pivot to the next.
//
// The rule is that of ChoosePivot: the entry of largest magnitude among the fully summed rows and
// columns, ties to the later column and within a column to the later row, NaN never taken. The
// magnitudes are compared as integers: the bit pattern of |x| orders finite and infinite floats
// as their magnitudes do (+0 and -0 alike), and a NaN gets the key -1, below every other. Each
// fully summed column keeps the largest key among its candidate rows; the elimination steps
// recompute a column's key right after they update it, while its entries are in the cache, so a
// pivot is chosen from the column keys and one pass over the chosen column, not by a rescan of
// every candidate. Assembly (new fully summed rows and columns) makes the keys stale; the next
// search then scans the fully summed columns once.

#include <bit>
#include <cstdint>
#include <vector>

namespace progon {

struct FrontWork;
struct Pivot;

struct PivotSearch {
  // Per row slot: -1 where the row is a candidate (fully summed, not eliminated), 0 elsewhere.
  std::vector<std::int32_t> rowMask;
  // Per column slot: the largest magnitude key among the candidate rows of a fully summed column.
  std::vector<std::int32_t> columnKey;
  bool current = false;  // rowMask and columnKey are those of the front as it is
};

// The magnitude key of x: the bits of |x|, -1 for a NaN.
inline std::int32_t MagnitudeKey(float x) {
  const std::int32_t bits = std::bit_cast<std::int32_t>(x) & 0x7fffffff;
  return bits <= 0x7f800000 ? bits : -1;
}

// The larger of best and the key of entry x in a row of candidate mask m (-1: a candidate row,
// 0: not one, whose entries count as key -1).
inline std::int32_t WithCandidateKey(std::int32_t best, float x, std::int32_t m) {
  const std::int32_t key = MagnitudeKey(x) | ~m;
  return key > best ? key : best;
}

// Largest magnitude key of the n entries of col among the rows of mask -1; -1 when there is none.
std::int32_t ColumnPivotKey(const float* col, const std::int32_t* mask, std::int32_t n);

// Marks the candidate rows from the row list: fully summed (negative) entries.
void MarkCandidateRows(FrontWork& w);

// Marks the candidate rows and sets the key of every fully summed column.
void ScanPivotKeys(FrontWork& w);

// The key of column slot j after its entries changed (-1 unless it is fully summed).
void RefreshColumnKey(FrontWork& w, std::int32_t j);

// The pivot by the rule of ChoosePivot, from the column keys; {0, 0, 0} when no candidate is a
// number.
Pivot ChooseByKeys(FrontWork& w);

}  // namespace progon
