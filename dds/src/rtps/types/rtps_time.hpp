#pragma once

#include <compare>
#include <cstdint>

namespace zorvane::rtps::types {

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
// halves upward; 999999999 gives 4294967292, so the result always fits.
std::uint32_t nanos_to_fraction(std::uint32_t nanos);

// A span of time as RTPS messages carry it.
struct RtpsDuration {
  std::int32_t seconds = 0;
  std::uint32_t fraction = 0;

  friend bool operator==(const RtpsDuration&, const RtpsDuration&) = default;
};

// Stands for the infinite `Duration`.
inline constexpr RtpsDuration kRtpsDurationInfinite{0x7fffffff, 0xffffffff};

}  // namespace zorvane::rtps::types
