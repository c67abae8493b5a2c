#pragma once

// What the deadline and liveliness monitors share: their spans on the monotonic clock, the
// time left of an entry and the wait between two passes.

#include <chrono>
#include <optional>

#include "infrastructure/time.hpp"

namespace zorvane::infrastructure::monitor_detail {

// A period or lease in nanoseconds; the infinite duration becomes nanoseconds::max(), which no
// elapsed time reaches.
std::chrono::nanoseconds span_of(const Duration& d);

// Time since `last` at `now`; never negative, even for a clock set backwards.
std::chrono::nanoseconds elapsed_since(std::chrono::nanoseconds now, std::chrono::nanoseconds last);

// `span` minus `elapsed` while `elapsed` is below it; zero otherwise.
std::chrono::nanoseconds time_left(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds span);

// The wait before the next pass, given the smallest time left (none for nothing to watch):
// at most 100 ms, so new entries are looked at soon, and at least 1 ms, so a tiny span does
// not spin the thread.
std::chrono::nanoseconds next_wait(std::optional<std::chrono::nanoseconds> smallest_left);

}  // namespace zorvane::infrastructure::monitor_detail
