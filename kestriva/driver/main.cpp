// KESTRIVA: indentation of a multi-layer specimen by a rigid cone. Works in the current
// directory; the command line chooses the formulation and the tip radius (run_options.h).

#include <string_view>
#include <vector>

#include "kestriva/driver/run.h"
#include "kestriva/driver/run_options.h"

int main(int argc, char** argv) {
  const std::vector<std::string_view> args(argc > 0 ? argv + 1 : argv, argv + argc);
  return kestriva::RunKestriva(kestriva::ParseRunOptions(args));
}
