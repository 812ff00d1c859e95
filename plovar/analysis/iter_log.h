#pragma once
// The iteration log of one call: a header, one line of the four convergence criteria per
// iteration, status and closing lines, and the one-line notes of the strain and thermal updates.

#include <cstdint>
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

// Closing line: " solve >> " and 53 asterisks.
std::string IterLogClosing();

// Status lines of a call that a host looks for: the loop stopped at its limit with a criterion
// still at or above its threshold, and the last strain trace cut walks off. Written before the
// closing line, only when they apply; both start with " status >> ".
std::string IterLogUnconverged(std::int32_t iter);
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
