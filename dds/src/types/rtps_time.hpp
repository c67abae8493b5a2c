#pragma once

#include <compare>
#include <cstdint>

namespace zorvane::types {

// A point in time as RTPS messages carry it: seconds since the Unix epoch and a binary fraction
// of a second (units of 2^-32 s). Ordered with TIME_INVALID below and TIME_INFINITE above every
// other value.
struct RtpsTime {
  std::uint32_t seconds = 0;
  std::uint32_t fraction = 0;

  // The real-time clock: seconds saturated at 0xffffffff; TIME_INVALID when the clock reads
  // earlier than the epoch.
  static RtpsTime now();

  static std::strong_ordering cmp(const RtpsTime& a, const RtpsTime& b);
  friend std::strong_ordering operator<=>(const RtpsTime& a, const RtpsTime& b) {
    return cmp(a, b);
  }
  friend bool operator==(const RtpsTime&, const RtpsTime&) = default;
};

inline constexpr RtpsTime TIME_INVALID{0xffffffff, 0xffffffff};
inline constexpr RtpsTime TIME_INFINITE{0xffffffff, 0xfffffffe};

// Nanoseconds within a second (below 10^9) as a fraction of 2^-32 s, rounded to nearest with
// halves upward; 999999999 gives 4294967292, so the result always fits. Inline: every write
// asks.
constexpr std::uint32_t nanos_to_fraction(std::uint32_t nanos) {
  return static_cast<std::uint32_t>(((std::uint64_t{nanos} << 32) + 500'000'000) / 1'000'000'000);
}

// The arithmetic of points in time in nanoseconds since the epoch.
//
// A fraction in nanoseconds, rounded to nearest with halves upward (0xfffffffe gives 10^9);
// 0xffffffff, the fraction that marks an invalid time, stays 4294967295 as the application's
// nanoseconds do.
constexpr std::uint32_t fraction_to_nanos(std::uint32_t fraction) {
  if (fraction == 0xffffffff) return fraction;
  return static_cast<std::uint32_t>(
      (std::uint64_t{fraction} * 1'000'000'000 + (std::uint64_t{1} << 31)) >> 32);
}
// Seconds x 10^9 + `fraction_to_nanos`; TIME_INFINITE and TIME_INVALID count as the largest
// number, so a delay until either never runs out.
std::uint64_t rtps_time_to_nanos(const RtpsTime& t);
// The time `nanos` after the epoch, its fraction by `nanos_to_fraction`. From 0xffffffff
// seconds on, where the special values live, TIME_INFINITE: a far time never wraps round to an
// early one.
RtpsTime rtps_time_from_nanos(std::uint64_t nanos);
// `t` moved `nanos` later, the sum saturating; TIME_INFINITE and TIME_INVALID stay as they are.
RtpsTime add_nanos(const RtpsTime& t, std::uint64_t nanos);

// A span of time as RTPS messages carry it.
struct RtpsDuration {
  std::int32_t seconds = 0;
  std::uint32_t fraction = 0;

  friend bool operator==(const RtpsDuration&, const RtpsDuration&) = default;
};

// Stands for the infinite `Duration`.
inline constexpr RtpsDuration kRtpsDurationInfinite{0x7fffffff, 0xffffffff};

}  // namespace zorvane::types
