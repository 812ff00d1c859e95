#pragma once
// The depth at which a step ends at a given indenter load: a secant search on the distance the
// indenter moves from the start of the step, kept within a bracket of the target once one is
// found. Each trial is a solve from the state at the start of the step, made by the caller.

#include <functional>

namespace kestriva {

// The load of a step is met within this fraction of the target (of the load at the start of the
// step for a target of zero).
inline constexpr double kLoadTolerance = 1.0e-4;

struct LoadSearch {
  double startLoad = 0.0;    // indenter load at the start of the step (mN, >= 0)
  double target = 0.0;       // indenter load the step ends at (mN, >= 0)
  double firstTrial = 0.0;   // first distance tried (mm, > 0)
  double maxDistance = 0.0;  // the indenter moves at most this far (mm)
  // Loading: the load grows about as the square of the depth, and the search runs on its square
  // root, nearly linear in the distance; unloading: on the load itself, linear in the distance
  // while the contact set holds.
  bool quadratic = false;
};

struct LoadSearchResult {
  double distance = 0.0;  // mm
  double load = 0.0;      // load of the trial at that distance (mN)
  bool met = false;       // within kLoadTolerance; false where the load jumps across the target
                          // (then the trial nearer the target) or maxDistance does not reach it
  bool beyond = false;    // the target lies beyond maxDistance
};

// Searches the distance with loadAt(distance), the load after a trial solve at that distance.
// For a target of zero (lift-off) a trial without load is beyond the lift-off; the search ends
// at the nearest such trial once the bracket is below 1e-9 of the distance.
// The last call of loadAt is made at the distance returned, so the caller's model holds its
// solution.
LoadSearchResult SearchLoad(const LoadSearch& search, const std::function<double(double)>& loadAt);

}  // namespace kestriva
