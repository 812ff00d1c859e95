#include "common/fatal.h"

#include <cstdlib>
#include <iostream>

namespace common {

void fatalStop(std::string_view message) {
  if (!message.empty()) std::cout << message << '\n';
  std::cout.flush();
  std::exit(EXIT_FAILURE);
}

}  // namespace common
