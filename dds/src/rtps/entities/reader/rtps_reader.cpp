#include "rtps/entities/reader/rtps_reader.hpp"

#include <algorithm>
#include <limits>

namespace zorvane::rtps::entities::reader {

common::RtpsDuration to_rtps_duration(const dcps::infrastructure::Duration& duration) {
  if (duration.is_infinite() || duration.nanosec == 0xffffffff) {
    return {duration.sec, 0xffffffff};
  }
  // Whole seconds carried out of the nanoseconds first, so the fraction stays below 2^32.
  const auto normal = duration.normalised();
  const auto seconds = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(normal.sec, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
  // 2^32 / 10^9 = 2^23 / 1953125; adding half the divisor rounds to nearest.
  const std::uint64_t nanos = normal.nanosec;
  return {seconds, static_cast<std::uint32_t>(((nanos << 23) + 976562) / 1953125)};
}

}  // namespace zorvane::rtps::entities::reader
