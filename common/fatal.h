#pragma once
// The one place where a fatal condition ends the process.

#include <string_view>

namespace common {

// Writes the message as one line on the console (standard output) and ends the process with a
// non-zero exit status. An empty message ends the process silently. Nothing is cleaned up:
// open files and scratch files stay as they are.
[[noreturn]] void fatalStop(std::string_view message);

}  // namespace common
