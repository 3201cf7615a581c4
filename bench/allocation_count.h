#pragma once
#include <cstdint>

namespace pg::bench {

// Heap allocations the process has made so far: every operator new counts, on any
// thread, once a benchmark links the counting allocator.
int64_t allocationCount();

}  // namespace pg::bench
