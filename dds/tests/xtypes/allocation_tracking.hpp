#pragma once

// The xtypes tests replace the global allocation functions (allocation_tracking.cpp), so that a
// reservation taken from a count read from input shows up even where the system would hand out
// the memory lazily.

#include <cstddef>
#include <functional>

namespace zorvane::xtypes::test {

// The largest single allocation made while `run` runs.
std::size_t largest_allocation(const std::function<void()>& run);

}  // namespace zorvane::xtypes::test
