// The C heap as the benchmarks see it: this program takes malloc, calloc
// and realloc over (the unit, its integrator and the C++ runtime all use
// them) and counts their calls while counting is on, from any thread.
#pragma once

#include <cstddef>

namespace bench {

void StartHeapCount();
// The calls since StartHeapCount; counting stops.
long StopHeapCount();

// Bytes in use on the C heap now.
std::size_t HeapBytesInUse();

// The resident memory of the process in bytes.
std::size_t ResidentBytes();

}  // namespace bench
