/*
 * Derives the memory size from two sysconf queries, page count and page size.
 */
#include "common/physical_memory.h"

#include <unistd.h>

#include <cstddef>
#include <limits>

namespace common {

double PhysicalMemoryBytes() {
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) {
    return static_cast<double>(std::numeric_limits<std::size_t>::max());
  }
  // Converting each factor first avoids integer overflow in the product.
  return static_cast<double>(pages) * static_cast<double>(pageSize);
}

}  // namespace common
