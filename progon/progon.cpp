/*
 * Drives a frontal solve in three ordered steps: mark each node's last element by negating one
 * connectivity entry, size the front and the equation blocks from those marks, then eliminate and
 * restore the signs. The marks in elnod are the state the steps share: sizing reads a negative
 * entry as an equation that may leave the front, so unmarked connectivity stops it. Sizing first
 * counts equations element by element, then replays the eliminations in memory units to find the
 * largest block and how many blocks must be spilled. Bad input ends the process with a message
 * instead of returning an error.
 */
#include "progon/progon.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "common/fatal.h"
#include "progon/equation_store.h"
#include "progon/progon_internal.h"

namespace progon {
namespace {

std::string nodeRange(std::int32_t last) { return "1.." + std::to_string(last); }

std::string slotHolds(std::int32_t e, std::int32_t s, std::int32_t n) {
  return "progon: element " + std::to_string(e) + " slot " + std::to_string(s) + " holds node " +
         std::to_string(n);
}

void checkElement(const Problem& problem, std::int32_t e) {
  for (std::int32_t s = 1; s <= problem.nnel; ++s) {
    // The absolute value lets the same check serve before and after the last-element marks are
    // set.
    const std::int32_t n = std::abs(ElnodView(problem)(s, e));
    if (n < 1 || n > problem.nnod) {
      common::fatalStop(slotHolds(e, s, n) + ", outside " + nodeRange(problem.nnod));
    }
    // Equation 2*nnod + n exists only for n up to ncorn: with nnod 10 and ncorn 4, node 5 in a
    // leading slot would ask for equation 25 of 24.
    if (s <= problem.ncel && n > problem.ncorn) {
      common::fatalStop(slotHolds(e, s, n) + ", which carries no third unknown (nodes " +
                        nodeRange(problem.ncorn) + ")");
    }
    // Comparing with earlier slots only is enough to find every pair. A repeated node would put
    // the same equations into the element's list twice.
    for (std::int32_t t = 1; t < s; ++t) {
      if (std::abs(ElnodView(problem)(t, e)) == n) {
        common::fatalStop("progon: element " + std::to_string(e) + " holds node " +
                          std::to_string(n) + " in slots " + std::to_string(t) + " and " +
                          std::to_string(s));
      }
    }
  }
}

// Per-element counts of the sizing pass.
struct ElementCounts {
  std::int32_t nact = 0;   // equations met up to and including this element
  std::int32_t nnew = 0;   // equations met first in this element
  std::int32_t ngone = 0;  // last appearances up to and including this element
};

constexpr char kMet = 1;   // equation met in an element
constexpr char kLast = 2;  // equation met in the last element of its node

// Pass 1 of the sizing: running counts of equations met and of last appearances.
std::vector<ElementCounts> countEquations(const Problem& problem, std::int32_t kform) {
  auto table =
      AllocateOrStop<ElementCounts>(static_cast<std::size_t>(problem.nel), "Error progon 1");
  auto list =
      AllocateOrStop<std::int32_t>(static_cast<std::size_t>(problem.ncn()), "Error progon 2");
  auto seen = AllocateOrStop<char>(static_cast<std::size_t>(problem.neq()), "Error progon 3");
  std::int32_t met = 0;
  std::int32_t gone = 0;
  for (std::int32_t e = 1; e <= problem.nel; ++e) {
    ElemDofList(list, problem, e, kform);
    std::int32_t fresh = 0;
    for (const std::int32_t v : list) {
      // An entry of 0 names no equation, and the 1-based lookup below has no place for it.
      if (v == 0) continue;
      char& flag = common::At1(std::span<char>(seen), std::abs(v));
      if ((flag & kMet) == 0) {
        flag |= kMet;
        ++met;
        ++fresh;
      }
      // The sign comes from the marks in elnod, so MarkLastNodes must have run; without it gone
      // stays 0 and the last check of this function stops.
      if (v < 0) {
        flag |= kLast;
        ++gone;
      }
    }
    // met and gone are running totals while fresh belongs to this element alone; a later step gets
    // one element's departures by subtracting neighbouring ngone values.
    table[static_cast<std::size_t>(e - 1)] = {met, fresh, gone};
  }
  // 1-based number of the first equation lacking the bit. It is called only when a count fell
  // short of neq, so the search finds one.
  const auto firstWithout = [&seen](char bit) {
    return std::to_string(
        std::find_if(seen.begin(), seen.end(), [bit](char flag) { return (flag & bit) == 0; }) -
        seen.begin() + 1);
  };
  // Tested before the last appearances, because an equation met nowhere lacks both bits and this
  // message names the real cause.
  if (met < problem.neq()) {
    common::fatalStop("progon: equation " + firstWithout(kMet) + " of " +
                      std::to_string(problem.neq()) + " belongs to no element");
  }
  // An equation not marked in the last element of its node would stay in the front for good:
  // a node 1..ncorn that lies beyond the leading ncel slots of its last element.
  if (gone < problem.neq()) {
    common::fatalStop("progon: equation " + firstWithout(kLast) +
                      " is not in the last element of its node");
  }
  return table;
}

// Largest admissible front width for memlim: 2f^2 + 9f + 3 <= memlim, and no more than neq.
std::int64_t largestFront(std::int64_t memlim, std::int32_t neq) {
  // Positive root of the quadratic, truncated. With memlim 1000: (sqrt(8057) - 9) / 4 = 20.19, so
  // 20; width 20 needs 983 units, width 21 would need 1074.
  auto m =
      static_cast<std::int64_t>((std::sqrt(8.0 * static_cast<double>(memlim) + 57.0) - 9.0) / 4.0);
  // The equation of one pivot at width m takes m + 3 integers and m doubles, 3m + 3 units, and
  // must fit into half of memlim.
  if (3 * m + 3 > memlim / 2) m = (memlim / 2 - 3) / 3;
  return std::min<std::int64_t>(m, neq);
}

// Simulates the elimination sequence block by block in memory units and fills nistor, nastor
// and nspill of sizes (nfront and nfill already set).
void simulateStore(const std::vector<ElementCounts>& table, std::int64_t avail, Sizes& sizes) {
  const auto nel = static_cast<std::int32_t>(table.size());
  // a is the front width, d the equations free to go but still in the front, s1 and s2 the
  // integers and doubles of the open block, and t that block's size in units.
  std::int64_t a = 0, d = 0, s1 = 0, s2 = 0, t = 0, nistor = 0, nastor = 0;
  const auto closeBlock = [&] {
    // The two maxima are kept separately and may come from different blocks, so the test in the
    // loop has to charge for both together.
    nistor = std::max(nistor, s1);
    nastor = std::max(nastor, s2);
    s1 = s2 = 0;
    sizes.nspill += 1;
  };
  for (std::int32_t e = 1; e <= nel; ++e) {
    const ElementCounts& counts = table[static_cast<std::size_t>(e - 1)];
    a += counts.nnew;
    d += counts.ngone - (e > 1 ? table[static_cast<std::size_t>(e - 2)].ngone : 0);
    // Pivots are taken only while the front is wider than nfill and something may go; the last
    // element drops the nfill limit and empties the front. With nfill 10, a = 14 and d = 6, four
    // pivots are taken and two equations wait for a later element.
    while (!(a == 0 && e == nel) && d != 0 && !(a <= sizes.nfill && e < nel)) {
      const std::int64_t u = std::max(a + s1 + 3, nistor);
      const std::int64_t v = std::max(a + s2, nastor);
      // Closes the block when the next equation would overflow it, or when the largest arrays
      // needed so far would no longer fit together. At a = 4 the equation adds 7 integers and 4
      // doubles, 15 units.
      if (3 * a + t + 3 > avail || 2 * v + u > avail) closeBlock();
      s1 += a + 3;
      s2 += a;
      t = 2 * s2 + s1;
      a -= 1;
      d -= 1;
    }
  }
  // The block still open counts towards the maxima but not towards nspill, so nspill 0 means that
  // one block holds every equation.
  sizes.nistor = static_cast<std::int32_t>(std::max(nistor, s1));
  sizes.nastor = static_cast<std::int32_t>(std::max(nastor, s2));
}

}  // namespace

void CheckConnectivity(const Problem& problem) {
  if (problem.nel < 1 || problem.nnel < 1 || problem.nnod < 1) {
    common::fatalStop("progon: the problem has no elements or no nodes");
  }
  // Widened before multiplying, so the product is not formed in 32 bits. This check precedes the
  // element loop, which indexes elnod; a longer elnod is accepted.
  const auto entries = static_cast<std::size_t>(problem.nel) * problem.nnel;
  if (problem.elnod.size() < entries) {
    common::fatalStop("progon: connectivity holds " + std::to_string(problem.elnod.size()) +
                      " entries, " + std::to_string(entries) + " expected");
  }
  if (problem.ncel > problem.nnel || problem.ncel < 0 || problem.ncorn < 0 ||
      problem.ncorn > problem.nnod) {
    common::fatalStop("progon: inconsistent third unknowns (ncel " + std::to_string(problem.ncel) +
                      ", ncorn " + std::to_string(problem.ncorn) + ")");
  }
  for (std::int32_t e = 1; e <= problem.nel; ++e) checkElement(problem, e);
}

void CheckSolutionVector(const Problem& problem) {
  const std::int32_t neq = problem.neq();
  if (std::ssize(problem.vpValueSlv) < neq) {
    common::fatalStop("progon: the solution vector holds " +
                      std::to_string(problem.vpValueSlv.size()) + " entries, " +
                      std::to_string(neq) + " expected");
  }
}

// Width 20 costs 920 units; adding the 63 of one equation gives the 983 that largestFront compares
// with memlim.
std::int64_t FrontMemory(std::int64_t f) { return 2 * f * f + 6 * f; }

std::string Scientific(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2e", value);
  return text;
}

void StopNearSingular(std::string_view evidence) {
  common::fatalStop("progon: the system of equations is singular or nearly so (" +
                    std::string(evidence) +
                    "): the part of the grid that responds least is lost in the rounding of "
                    "the rest, so the solution would carry no result");
}

std::string ScratchNameAt(int hours, int minutes, int seconds) {
  char name[16];
  // 9:05:03 prints as " 9 5 3.tmp" and becomes "090503.tmp" once the blanks are replaced.
  std::snprintf(name, sizeof name, "%2d%2d%2d.tmp", hours, minutes, seconds);
  std::string text(name);
  std::replace(text.begin(), text.end(), ' ', '0');
  return text;
}

std::string ScratchName() {
  // Atomic, so solves on several threads draw different numbers within the same second and
  // process.
  static std::atomic<unsigned> counter{0};
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  const std::string time = ScratchNameAt(local.tm_hour, local.tm_min, local.tm_sec);
  return time.substr(0, 6) + "_" + std::to_string(getpid()) + "_" +
         std::to_string(counter.fetch_add(1)) + ".tmp";
}

// Walks the elements backwards, so the first meeting with a node is in its last element. Expects
// positive entries: a negative one is skipped without setting the flag, and a second call would
// mark an earlier element too.
void MarkLastNodes(Problem& problem) {
  CheckConnectivity(problem);
  std::vector<char> flag = AllocateOrStop<char>(static_cast<std::size_t>(problem.nnod) + 1,
                                                "progon: no memory for the node flags");
  for (std::int32_t e = problem.nel; e >= 1; --e) {
    for (std::int32_t s = 1; s <= problem.nnel; ++s) {
      // A reference into the caller's connectivity, so the negation below changes elnod itself.
      std::int32_t& n = ElnodView(problem)(s, e);
      if (n >= 1 && flag[static_cast<std::size_t>(n)] == 0) {
        flag[static_cast<std::size_t>(n)] = 1;
        n = -n;
      }
    }
  }
}

Sizes ProgonSize(const Problem& problem, std::int32_t kform, std::int64_t memlim) {
  CheckConnectivity(problem);
  const std::vector<ElementCounts> table = countEquations(problem, kform);
  // Widest front: while element e+1 is added, after everything that could go has gone.
  std::int64_t maxfront = table.front().nact;
  for (std::size_t e = 0; e + 1 < table.size(); ++e) {
    // If 20 equations are met and 8 gone after element e, and the next brings 5, the front must
    // hold 17.
    maxfront = std::max<std::int64_t>(maxfront, table[e].nact - table[e].ngone + table[e + 1].nnew);
  }
  Sizes sizes;
  // Returning the untouched sizes, all 0, is how the caller learns that the problem does not fit.
  // Together the two tests ensure that at least one equation of full width fits beside the front.
  if (3 * maxfront + 3 > memlim / 2) return sizes;
  if (largestFront(memlim, problem.neq()) < maxfront) return sizes;
  sizes.nfront = static_cast<std::int32_t>(maxfront);
  // Elimination may wait while the front can still take the largest late element.
  std::int32_t maxnew = 0;
  // An element with nact up to nfront fits even if nothing has been eliminated yet, so only later
  // ones need room kept free. With nfront 17 and a largest late arrival of 5, nfill is 12.
  for (std::size_t e = 1; e < table.size(); ++e) {
    if (table[e].nact > sizes.nfront) maxnew = std::max(maxnew, table[e].nnew);
  }
  sizes.nfill = sizes.nfront - maxnew;
  const std::int64_t avail = std::min(memlim - FrontMemory(sizes.nfront), memlim / 2);
  simulateStore(table, avail, sizes);
  return sizes;
}

void ProgonRun(Problem& problem, const ElementRoutine& element, const Sizes& sizes,
               std::int32_t kform) {
  CheckConnectivity(problem);
  std::optional<ScratchFile> scratch;
  if (sizes.nspill > 0) scratch.emplace(sizes.nistor, sizes.nastor);
  FrontSolve(problem, element, sizes, kform, scratch ? &*scratch : nullptr);
  scratch.reset();  // closes and deletes the scratch file
  const auto entries = static_cast<std::size_t>(problem.nel) * problem.nnel;
  // Done after the elimination, which works on the marked connectivity; entries beyond nel*nnel
  // are left alone.
  for (std::int32_t& n : problem.elnod.first(entries)) n = std::abs(n);
}

void progon(Problem& problem, const ElementRoutine& element, std::int32_t kform) {
  MarkLastNodes(problem);
  const Sizes sizes = ProgonSize(problem, kform, problem.memlim);
  // A problem that fits has a front of at least 1, so 0 can only mean that sizing gave up.
  if (sizes.nfront == 0) common::fatalStop("Out of memory in progon");
  ProgonRun(problem, element, sizes, kform);
}

}  // namespace progon
