#pragma once
// The iteration log of one call: a header, one line of the four convergence criteria per
// iteration and a closing line.

#include <cstdint>
#include <fstream>
#include <string>

namespace plovar {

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

// Opens the log chosen by islot in the working directory, replacing an earlier one, and writes
// the header. A log that cannot be opened ends the process.
std::ofstream OpenIterLog(std::int32_t islot);

// Appends one line; a failed write ends the process.
void WriteIterLog(std::ofstream& log, const std::string& line);

}  // namespace plovar
