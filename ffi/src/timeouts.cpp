/*
 * Turns the time-out counts of the C API into durations by splitting them into whole seconds and a
 * remainder in nanoseconds, with negative counts set apart before the split.
 */
#include "timeouts.hpp"

#include <cstdint>

namespace zorvane::ffi {

infrastructure::Duration wait_timeout_ms(std::int32_t timeout_ms) {
  if (timeout_ms < 0) return infrastructure::kDurationInfinite;
  // 1500 gives 1 s and 500 * 1,000,000 = 500,000,000 ns.
  return {timeout_ms / 1000, static_cast<std::uint32_t>(timeout_ms % 1000) * 1'000'000u};
}

infrastructure::Duration wait_timeout(std::int64_t count, std::int64_t per_second) {
  const std::int64_t seconds = count / per_second;
  if (count < 0 || seconds > INT32_MAX) return infrastructure::kDurationInfinite;
  // `per_second` must be positive and divide 1,000,000,000 evenly, or the remainder loses
  // precision. With 1,000,000 units per second, 2,500,000 gives 2 s and 500,000 * 1000 =
  // 500,000,000 ns.
  const auto nanos_per_unit = static_cast<std::uint32_t>(1'000'000'000 / per_second);
  return {static_cast<std::int32_t>(seconds),
          static_cast<std::uint32_t>(count % per_second) * nanos_per_unit};
}

std::optional<infrastructure::Duration> acknowledgment_timeout_ms(std::int64_t timeout_ms) {
  if (timeout_ms < 0) return std::nullopt;
  return infrastructure::Duration{static_cast<std::int32_t>(timeout_ms / 1000),
                                  static_cast<std::uint32_t>(timeout_ms % 1000) * 1'000'000u};
}

}  // namespace zorvane::ffi
