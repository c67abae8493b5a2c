#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/time.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::dcps::publication {

// BadParameter for a source time a write cannot carry: negative seconds, nanoseconds from
// 10^9 to 0xfffffffe (0xffffffff keeps its meaning of the largest fraction), the infinite time.
infrastructure::DdsResult<void> check_timestamp(const infrastructure::Time& t);

// Seconds as they are; the fraction rounded to nearest from the nanoseconds, 0xffffffff kept.
types::RtpsTime to_rtps_time(const infrastructure::Time& t);

}  // namespace zorvane::dcps::publication
