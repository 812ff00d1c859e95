/*
 * Ends the process after reporting through state held in function-local statics, which are built
 * on first use, so the setters also work during static initialisation.
 */
#include "common/fatal.h"

#include <cstdlib>
#include <iostream>
#include <utility>

namespace common {

namespace {

std::string& StopContext() {
  static std::string context;
  return context;
}

StopHandler& Handler() {
  static StopHandler handler = nullptr;
  return handler;
}

}  // namespace

void fatalStop(std::string_view message) {
  if (Handler() != nullptr) Handler()(message);
  if (!message.empty()) std::cout << message << '\n';
  if (!StopContext().empty()) std::cout << " stopped in " << StopContext() << '\n';
  std::cout.flush();
  // exit runs atexit functions and static destructors but does not unwind the stack, so callers'
  // local objects are never destroyed.
  std::exit(EXIT_FAILURE);
}

void setStopContext(std::string context) { StopContext() = std::move(context); }

void setStopHandler(StopHandler handler) { Handler() = handler; }

}  // namespace common
