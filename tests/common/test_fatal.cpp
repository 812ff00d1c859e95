// The fatal stop: its message, the place of the run it names, and the handler that harnesses
// use in place of the process exit.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "common/fatal.h"

namespace {

// fatalStop writes to standard output; the death test reads the error stream.
[[noreturn]] void StopShowingMessage(std::string_view context, std::string_view message) {
  std::fflush(stdout);
  dup2(STDERR_FILENO, STDOUT_FILENO);
  common::setStopContext(std::string(context));
  common::fatalStop(message);
}

TEST(FatalStopDeathTest, MessageAlone) {
  EXPECT_EXIT(StopShowingMessage("", "PIVOT=0"), ::testing::ExitedWithCode(1), "^PIVOT=0\n$");
}

TEST(FatalStopDeathTest, PlaceFollowsTheMessage) {
  EXPECT_EXIT(StopShowingMessage("load stage 2 of 3, step 4", "PIVOT=0"),
              ::testing::ExitedWithCode(1), "^PIVOT=0\n stopped in load stage 2 of 3, step 4\n$");
}

TEST(FatalStopDeathTest, PlaceOfASilentStop) {
  EXPECT_EXIT(StopShowingMessage("load stage 1 of 1, step 1", ""), ::testing::ExitedWithCode(1),
              "^ stopped in load stage 1 of 1, step 1\n$");
}

TEST(FatalStopDeathTest, ClearedPlaceIsNotNamed) {
  EXPECT_EXIT(
      {
        common::setStopContext("load stage 1 of 1, step 1");
        StopShowingMessage("", "error writing log.txt");
      },
      ::testing::ExitedWithCode(1), "^error writing log.txt\n$");
}

struct Stopped {
  std::string message;
};

[[noreturn]] void Throw(std::string_view message) { throw Stopped{std::string(message)}; }

TEST(FatalStop, HandlerReplacesTheExit) {
  common::setStopHandler(Throw);
  std::string caught;
  try {
    common::fatalStop("Error in solver.tmp: nmat = 3");
  } catch (const Stopped& stop) {
    caught = stop.message;
  }
  common::setStopHandler(nullptr);
  EXPECT_EQ(caught, "Error in solver.tmp: nmat = 3");
}

}  // namespace
