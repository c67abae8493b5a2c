/*
 * Reads the real-time clock as RTPS time and orders such times around the two special values.
 */
#include "rtps/types/rtps_time.hpp"

#include <algorithm>

#include "common/clock.hpp"

namespace zorvane::rtps::types {

namespace {
constexpr std::int64_t kNanosPerSec = 1'000'000'000;
}

std::uint32_t nanos_to_fraction(std::uint32_t nanos) {
  // Adding half the divisor rounds to nearest: 500000000 gives 2147483648, and 1 gives 4 (from
  // 4.29).
  return static_cast<std::uint32_t>(((std::uint64_t{nanos} << 32) + 500'000'000) / kNanosPerSec);
}

RtpsTime RtpsTime::now() {
  const std::int64_t ns = common::clock().realtime().count();
  if (ns < 0) return TIME_INVALID;
  const std::int64_t sec = ns / kNanosPerSec;
  // Even with the seconds saturated, the fraction is at most 0xfffffffc, so a clock reading never
  // equals either special value.
  return {static_cast<std::uint32_t>(std::min<std::int64_t>(sec, 0xffffffff)),
          nanos_to_fraction(static_cast<std::uint32_t>(ns % kNanosPerSec))};
}

std::strong_ordering RtpsTime::cmp(const RtpsTime& a, const RtpsTime& b) {
  // Rank 0 is TIME_INVALID, 2 is TIME_INFINITE, 1 everything else.
  auto rank = [](const RtpsTime& t) { return t == TIME_INVALID ? 0 : t == TIME_INFINITE ? 2 : 1; };
  // Ranks are needed because, compared field by field, TIME_INVALID would sort above
  // TIME_INFINITE.
  const int ra = rank(a);
  const int rb = rank(b);
  if (ra != 1 || rb != 1) return ra <=> rb;
  if (a.seconds != b.seconds) return a.seconds <=> b.seconds;
  return a.fraction <=> b.fraction;
}

}  // namespace zorvane::rtps::types
