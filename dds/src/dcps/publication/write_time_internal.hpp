#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/time.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::dcps::publication {

// BadParameter for a source time a write cannot carry: negative seconds, nanoseconds from
// 10^9 to 0xfffffffe (0xffffffff keeps its meaning of the largest fraction), the infinite time.
// Inline, as is the conversion below: every write asks.
inline infrastructure::DdsResult<void> check_timestamp(const infrastructure::Time& t) {
  if (t.sec < 0 || (t.sec == 0x7fffffff && t.nanosec == 0x7fffffff) ||
      (t.nanosec >= 1'000'000'000 && t.nanosec != 0xffffffff)) {
    return infrastructure::fail(infrastructure::DdsError::Kind::BadParameter);
  }
  return {};
}

// Seconds as they are; the fraction rounded to nearest from the nanoseconds, 0xffffffff kept.
inline types::RtpsTime to_rtps_time(const infrastructure::Time& t) {
  const std::uint32_t fraction =
      t.nanosec == 0xffffffff ? 0xffffffff : types::nanos_to_fraction(t.nanosec);
  return {static_cast<std::uint32_t>(t.sec), fraction};
}

}  // namespace zorvane::dcps::publication
