// Counts every allocation of the test binary that links AllocationCounter.cpp (and of the plug-in it
// loads): malloc, calloc, realloc and operator new pass through a counter to the C library's
// allocator. A test reads the count before and after the calls it watches.
#pragma once

namespace tzmtest {

// The number of allocations made so far by any thread.
long allocationsSoFar();

} // namespace tzmtest
