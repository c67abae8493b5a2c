/*
 * Converts between signed nanosecond counts and Duration, saturating at zero and infinity.
 */
#include "qos_policies.hpp"

#include <limits>

namespace zorvane::ffi {

namespace {
constexpr std::int64_t kNanosPerSecond = 1'000'000'000;
constexpr std::int64_t kInfiniteFromNs = std::int64_t{0x7fffffff} * kNanosPerSecond;
}  // namespace

infrastructure::Duration duration_from_ns(std::int64_t ns) {
  if (ns < 0) return infrastructure::kDurationZero;
  if (ns >= kInfiniteFromNs) return infrastructure::kDurationInfinite;
  // Casts fit: whole seconds stay below 2147483647; 1500000000 gives {1, 500000000}.
  return {static_cast<std::int32_t>(ns / kNanosPerSecond),
          static_cast<std::uint32_t>(ns % kNanosPerSecond)};
}

std::int64_t ns_from_duration(const infrastructure::Duration& duration) {
  if (duration.is_infinite()) return std::numeric_limits<std::int64_t>::max();
  // Seconds widen before multiplying, so the product cannot overflow 32 bits.
  return std::int64_t{duration.sec} * kNanosPerSecond + duration.nanosec;
}

}  // namespace zorvane::ffi
