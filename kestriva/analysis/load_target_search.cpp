#include "kestriva/analysis/load_target_search.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace kestriva {
namespace {

// Trials of one search; the secant converges in a few where the load is smooth in the depth.
constexpr int kMaxTrials = 60;

struct Trial {
  double d = 0.0;  // distance (mm)
  double g = 0.0;  // signed miss: < 0 short of the target, > 0 beyond it
};

}  // namespace

LoadSearchResult SearchLoad(const LoadSearch& search, const std::function<double(double)>& loadAt) {
  const auto measure = [&search](double load) {
    return search.quadratic ? std::sqrt(std::max(load, 0.0)) : load;
  };
  const double direction = search.target >= search.startLoad ? 1.0 : -1.0;
  const auto miss = [&](double load) {
    return direction * (measure(load) - measure(search.target));
  };
  const double tol =
      kLoadTolerance * (search.target > 0.0 ? search.target : std::abs(search.startLoad));
  Trial lo{0.0, miss(search.startLoad)};
  std::optional<Trial> hi;
  Trial previous = lo;
  LoadSearchResult best;
  double bestMiss = -1.0;
  double last = -1.0;
  double d = std::min(search.firstTrial, search.maxDistance);
  int sameSide = 0;
  int lastSide = 0;
  double liftoff = -1.0;  // the nearest distance tried at which the indenter has lifted off
  for (int i = 0; i < kMaxTrials; ++i) {
    const double load = loadAt(d);
    last = d;
    // Unloading to zero: a trial with no load left is beyond the lift-off, however near.
    const bool lifted = search.target == 0.0 && load <= 0.0;
    const double off = std::abs(load - search.target);
    if (lifted) {
      liftoff = liftoff < 0.0 ? d : std::min(liftoff, d);
    } else if (bestMiss < 0.0 || off < bestMiss) {
      bestMiss = off;
      best = LoadSearchResult{d, load, off <= tol, false};
      if (best.met) return best;
    }
    const Trial t{d, lifted ? 1.0 : miss(load)};
    const int side = t.g < 0.0 ? -1 : 1;
    sameSide = side == lastSide ? sameSide + 1 : 1;
    lastSide = side;
    if (t.g < 0.0) {
      lo = t;
    } else {
      hi = t;
    }
    const double slope = (t.g - previous.g) / (t.d - previous.d);
    double next = slope > 0.0 ? t.d - t.g / slope : 2.0 * t.d;
    if (!lifted) previous = t;
    if (!hi) {
      if (d >= search.maxDistance) {
        best.beyond = true;
        break;
      }
      next = std::clamp(next, 1.2 * d, 4.0 * d);
      d = std::min(next, search.maxDistance);
      continue;
    }
    // Within the bracket, a secant that leaves it or keeps one side three times gives way to a
    // bisection; a bracket that shrinks to nothing holds a jump of the load (or the lift-off).
    if (lifted || !(next > lo.d && next < hi->d) || sameSide >= 3) next = 0.5 * (lo.d + hi->d);
    if (hi->d - lo.d <= 1.0e-9 * hi->d) break;
    d = next;
  }
  if (liftoff >= 0.0 && !best.met) best = LoadSearchResult{liftoff, 0.0, true, false};
  if (last != best.distance) loadAt(best.distance);
  return best;
}

}  // namespace kestriva
