/*
 * Converts points in time between seconds with a binary fraction and plain nanoseconds, reads the
 * clock and orders times. Arithmetic passes through nanoseconds: `add_nanos` converts, adds with
 * saturation and converts back. The special values have no nanosecond count of their own, so
 * conversion and ordering treat them apart.
 */
#include "types/rtps_time.hpp"

#include <algorithm>
#include <limits>

#include "common/clock.hpp"

namespace zorvane::types {

namespace {
constexpr std::int64_t kNanosPerSec = 1'000'000'000;
constexpr std::uint64_t kUnsignedNanosPerSec = 1'000'000'000;
}  // namespace

std::uint64_t rtps_time_to_nanos(const RtpsTime& t) {
  if (t == TIME_INFINITE || t == TIME_INVALID) return std::numeric_limits<std::uint64_t>::max();
  // At most (2^32 - 1) x 10^9 + 2^32: far below 2^64.
  return std::uint64_t{t.seconds} * kUnsignedNanosPerSec + fraction_to_nanos(t.fraction);
}

RtpsTime rtps_time_from_nanos(std::uint64_t nanos) {
  const std::uint64_t seconds = nanos / kUnsignedNanosPerSec;
  if (seconds >= 0xffffffff) return TIME_INFINITE;
  // 1500000000 gives seconds 1 and fraction 2147483648, half of 2^32.
  return {static_cast<std::uint32_t>(seconds),
          nanos_to_fraction(static_cast<std::uint32_t>(nanos % kUnsignedNanosPerSec))};
}

RtpsTime add_nanos(const RtpsTime& t, std::uint64_t nanos) {
  // Both convert to the same largest count, so without this TIME_INVALID would come back as
  // TIME_INFINITE.
  if (t == TIME_INFINITE || t == TIME_INVALID) return t;
  const std::uint64_t start = rtps_time_to_nanos(t);
  // The room left is tested first because the sum itself could wrap; a saturated sum becomes
  // TIME_INFINITE below.
  const std::uint64_t sum = nanos > std::numeric_limits<std::uint64_t>::max() - start
                                ? std::numeric_limits<std::uint64_t>::max()
                                : start + nanos;
  return rtps_time_from_nanos(sum);
}

RtpsTime RtpsTime::now() {
  const std::int64_t ns = common::clock().realtime().count();
  if (ns < 0) return TIME_INVALID;
  const std::int64_t sec = ns / kNanosPerSec;
  // The fraction is at most 4294967292 here, so even saturated seconds never form a special value.
  return {static_cast<std::uint32_t>(std::min<std::int64_t>(sec, 0xffffffff)),
          nanos_to_fraction(static_cast<std::uint32_t>(ns % kNanosPerSec))};
}

std::strong_ordering RtpsTime::cmp(const RtpsTime& a, const RtpsTime& b) {
  // Rank 0 is TIME_INVALID, 2 is TIME_INFINITE, 1 everything else.
  auto rank = [](const RtpsTime& t) { return t == TIME_INVALID ? 0 : t == TIME_INFINITE ? 2 : 1; };
  const int ra = rank(a);
  const int rb = rank(b);
  // By fields alone TIME_INVALID would come out highest.
  if (ra != 1 || rb != 1) return ra <=> rb;
  if (a.seconds != b.seconds) return a.seconds <=> b.seconds;
  return a.fraction <=> b.fraction;
}

}  // namespace zorvane::types
