#pragma once
// The iteration log of one call: a header, one line of the four convergence criteria per
// iteration, status and closing lines, and the one-line notes of the strain and thermal updates.

#include <cstdint>
#include <span>
#include <sstream>
#include <string>
#include <string_view>

#include "common/replace_file.h"

namespace plovar {

struct SolverState;

// ---------------------------------------------------------------------------------------------
// Lines and file of the log.

// "solver_<islot+1>.log" for islot 0..19, "solver.log" for every other value.
std::string IterLogName(std::int32_t islot);

// Header line (63 characters).
std::string IterLogHeader();

// One iteration line (58 characters): a blank, iter as I5, then per criterion a blank and the
// value as E12.5. A criterion that is undefined (0/0, not a number) is written as "undefined"
// right-justified in its field.
std::string IterLogLine(std::int32_t iter, double kritGs, double kritV, double kritDef,
                        double kritT);

// The line under the header of a call solved by the sparse back end: " solver >> sparse
// (UMFPACK)". A call solved by progon has none, so its log stays as it always was.
std::string IterLogSolver();

// Closing line: " solve >> " and 53 asterisks.
std::string IterLogClosing();

// A convergence criterion at or above its threshold when the loop stopped. lastUpdate is the
// iteration of the last strain or thermal update for Krit_Def and Krit_t (0 when none ran),
// and kEveryIteration for the flow criteria, which are recomputed in every iteration.
struct CriterionMiss {
  static constexpr std::int32_t kEveryIteration = -1;
  std::string_view name;
  double value = 0.0;
  double threshold = 0.0;
  std::int32_t lastUpdate = kEveryIteration;
};

// Status lines of a call that a host looks for: the loop stopped at its limit with a criterion
// still at or above its threshold, and the last strain trace cut walks off. Written before the
// closing line, only when they apply; both start with " status >> ".
//
// The unconverged line goes on to say whether the flow settled (Krit_Gs and Krit_V below
// their thresholds) and lists the criteria missed with their values:
//   " status >> unconverged: stopped after iteration 81 with a criterion at or above its
//    threshold; flow settled; missed: Krit_Def 1.23E-02 >= 1.00E-03 (frozen since iteration
//    25)"
// (one line). A strain or thermal criterion that never ran says "(never updated)", one updated
// in the last iteration "(updated to the last iteration)".
std::string IterLogUnconverged(std::int32_t iter, bool flowSettled,
                               std::span<const CriterionMiss> missed);
std::string IterLogTraceCut(std::int32_t cut, std::int32_t walks);

// The log of one call: its text is kept here and the file is replaced as a whole after every
// line (common::ReplaceFile), so the file always holds whole lines and is never written
// through a link. Notes written to text directly appear with the next line.
struct IterLog {
  std::string name;
  std::ostringstream text;
};

// Starts the log chosen by islot in the working directory, replacing an earlier one, with the
// header. A log that cannot be written ends the process.
IterLog OpenIterLog(std::int32_t islot);

// Appends one line and replaces the file; a failed write ends the process. Lines during the
// iteration replace the file without a disk flush (the next line replaces it again); the
// closing line is written with common::Flush::kDisk.
void WriteIterLog(IterLog& log, const std::string& line,
                  common::Flush flush = common::Flush::kProgress);

// ---------------------------------------------------------------------------------------------
// One-line notes of the strain and thermal updates.

// Writes the note as one line into the iteration log (s.log), or on standard output when no
// log is open.
void TraceNote(const SolverState& s, std::string_view note);

}  // namespace plovar
