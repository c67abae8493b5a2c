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

// The wait a monitor chooses before its next pass: each entry it watches is added with the time
// it was last seen and its span, and `wait()` is `next_wait` of the smallest time left at `now`
// (the longest wait when none was added).
class NextWait {
 public:
  explicit NextWait(std::chrono::nanoseconds now) : now_(now) {}

  void add(std::chrono::nanoseconds last, std::chrono::nanoseconds span);
  std::chrono::nanoseconds wait() const { return next_wait(smallest_left_); }

 private:
  std::chrono::nanoseconds now_;
  std::optional<std::chrono::nanoseconds> smallest_left_;
};

}  // namespace zorvane::infrastructure::monitor_detail
