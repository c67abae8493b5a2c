#pragma once

// Shared by the deadline and liveliness monitor tests.

#include <chrono>
#include <thread>

namespace zorvane::infrastructure::monitor_testing {

// Long enough for a monitor thread to make two passes of 100 ms.
inline void let_monitor_pass() { std::this_thread::sleep_for(std::chrono::milliseconds(250)); }

}  // namespace zorvane::infrastructure::monitor_testing
