#pragma once
// Size of the machine's memory, against which input counts are checked before allocating.

namespace common {

// Physical memory of the machine in bytes; the largest size_t when it is not known.
double PhysicalMemoryBytes();

}  // namespace common
