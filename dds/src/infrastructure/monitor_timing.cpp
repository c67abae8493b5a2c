/*
 * Turns a period or lease into nanoseconds and works out how long a monitor may sleep. Each `add`
 * computes the time elapsed since the entry was last seen, then what is left of its span, and
 * keeps the minimum. `next_wait` clamps that minimum to the two limits.
 */
#include "infrastructure/monitor_timing_internal.hpp"

#include <algorithm>

namespace zorvane::infrastructure::monitor_detail {

namespace {

using std::chrono::nanoseconds;

constexpr nanoseconds kLongestWait = std::chrono::milliseconds(100);
constexpr nanoseconds kShortestWait = std::chrono::milliseconds(1);
constexpr std::int64_t kNanosPerSec = 1'000'000'000;

}  // namespace

nanoseconds span_of(const Duration& d) {
  if (d.is_infinite()) return nanoseconds::max();
  // The seconds stay within 2^31 + 4, far inside the 64-bit nanosecond range.
  const NormalisedDuration n = d.normalised();
  return nanoseconds(n.sec * kNanosPerSec + n.nanosec);
}

nanoseconds elapsed_since(nanoseconds now, nanoseconds last) {
  return now > last ? now - last : nanoseconds::zero();
}

nanoseconds time_left(nanoseconds elapsed, nanoseconds span) {
  return elapsed < span ? span - elapsed : nanoseconds::zero();
}

nanoseconds next_wait(std::optional<nanoseconds> smallest_left) {
  if (!smallest_left) return kLongestWait;
  // An overdue entry has zero left and still waits 1 ms; 40 ms left waits 40 ms; an infinite span
  // is cut to 100 ms.
  return std::clamp(*smallest_left, kShortestWait, kLongestWait);
}

void NextWait::add(nanoseconds last, nanoseconds span) {
  const nanoseconds left = time_left(elapsed_since(now_, last), span);
  if (!smallest_left_ || left < *smallest_left_) smallest_left_ = left;
}

}  // namespace zorvane::infrastructure::monitor_detail
