#pragma once
// The one place where a fatal condition ends the process.

#include <string>
#include <string_view>

namespace common {

// Writes the message as one line on the console (standard output) and ends the process with a
// non-zero exit status. An empty message ends the process silently. Nothing is cleaned up:
// open files and scratch files stay as they are. While a stop context is set, a second line
// " stopped in <context>" follows the message (also after an empty one).
[[noreturn]] void fatalStop(std::string_view message);

// Where the program is in its run (the load stage and the indenter step being solved), so that
// a stop deep inside a computation tells the user which part of the input it came from. Empty
// clears it.
void setStopContext(std::string context);

// Receives the message of a fatal stop instead of the console. It must not return: it throws
// (if it returns, the process ends as usual). Only for harnesses that run a reader many times
// in one process, such as the fuzzers; the programs never set one. nullptr restores the exit.
using StopHandler = void (*)(std::string_view message);
void setStopHandler(StopHandler handler);

}  // namespace common
