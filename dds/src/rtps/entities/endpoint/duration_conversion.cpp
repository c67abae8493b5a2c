/*
 * Converts DCPS durations to RTPS ones, whose fraction counts units of 2^-32 s, and RTPS durations
 * to timer periods.
 */
#include "rtps/entities/endpoint/duration_conversion.hpp"

#include <algorithm>
#include <limits>

#include <cstdint>

namespace zorvane::rtps::entities::endpoint {

types::RtpsDuration to_rtps_duration(const infrastructure::Duration& duration) {
  if (duration.is_infinite() || duration.nanosec == 0xffffffffu) {
    return {duration.sec, 0xffffffffu};
  }
  // Whole seconds are carried out of the nanoseconds first, so the fraction stays below 2^32.
  const auto normalised = duration.normalised();
  const auto seconds = static_cast<std::int32_t>(
      std::clamp<std::int64_t>(normalised.sec, std::numeric_limits<std::int32_t>::min(),
                               std::numeric_limits<std::int32_t>::max()));
  // For example, 1 s with 1,500,000,000 ns normalises to 2 s with 500,000,000 ns, giving a
  // fraction of about 2^31.
  return {seconds, types::nanos_to_fraction(normalised.nanosec)};
}

std::chrono::nanoseconds to_timer_period(const types::RtpsDuration& duration) {
  const std::int64_t seconds = duration.seconds < 0 ? 0 : duration.seconds;
  const std::int64_t nanos = types::fraction_to_nanos(duration.fraction);
  // Negative seconds were raised to 0 above. The largest value, 2^31 - 1 seconds, is about 2.1e18
  // ns and fits in 64 bits.
  return std::chrono::nanoseconds(seconds * 1'000'000'000 + nanos);
}

}  // namespace zorvane::rtps::entities::endpoint
