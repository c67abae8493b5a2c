#pragma once

#include <algorithm>
#include <chrono>
#include <compare>
#include <cstdint>
#include <string>
#include <string_view>

#include "infrastructure/error.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::infrastructure {
struct SqlValue;
class AnyValueRef;
}  // namespace zorvane::infrastructure

namespace zorvane::infrastructure {

// A point in time as applications see it: seconds since the Unix epoch and nanoseconds.
struct Time {
  std::int32_t sec = 0;
  std::uint32_t nanosec = 0;

  // The real-time clock: seconds saturated at 0x7fffffff; the invalid time when the clock
  // reads earlier than the epoch.
  static Time now();
  // The wire time as applications see it: TIME_INFINITE becomes (0x7fffffff, 0x7fffffff), a
  // fraction of 0xffffffff stays 0xffffffff nanoseconds, any other fraction is rounded to the
  // nearest nanosecond, at most 999999999.
  static Time from_rtps_time(const types::RtpsTime& time);

  friend bool operator==(const Time&, const Time&) = default;
};

inline constexpr Time kTimeInvalid{-1, 0xffffffff};

// A finite duration with whole seconds carried out of the nanoseconds; the seconds can pass
// the 32-bit range by up to 4.
struct NormalisedDuration {
  std::int64_t sec;
  std::uint32_t nanosec;  // below 10^9

  friend auto operator<=>(const NormalisedDuration&, const NormalisedDuration&) = default;
};

// A span of time as applications and QoS policies see it. `nanosec` may be 10^9 or more:
// whole seconds are carried out of it before any comparison or conversion, so (0, 1500000000)
// and (1, 500000000) are the same span. The infinite duration is recognised on the raw fields
// and is above every finite one.
struct Duration {
  std::int32_t sec = 0;
  std::uint32_t nanosec = 0;

  static constexpr std::string_view type_name() { return "Duration"; }

  // Exactly (0x7fffffff, 0x7fffffff), compared before any carrying.
  bool is_infinite() const;
  // Meaningful for finite durations only.
  NormalisedDuration normalised() const;

  static std::strong_ordering cmp(const Duration& a, const Duration& b);
  friend std::strong_ordering operator<=>(const Duration& a, const Duration& b) {
    return cmp(a, b);
  }
  friend bool operator==(const Duration& a, const Duration& b) { return cmp(a, b) == 0; }

  // Fails for the infinite and for negative durations.
  static DdsResult<std::chrono::nanoseconds> to_std(const Duration& d);

  // Filter field access: `sec` (signed) and `nanosec` (unsigned) of the normalised value; the
  // infinite duration answers its fields as they are.
  static DdsResult<infrastructure::SqlValue> sql_field_value(infrastructure::AnyValueRef value,
                                                             std::string_view path);
  // True for exactly `sec` and `nanosec`.
  static bool sql_has_field(std::string_view path);
};

inline constexpr Duration kDurationInfinite{0x7fffffff, 0x7fffffff};
inline constexpr Duration kDurationZero{0, 0};

// Inline, these two: every arrival asks the first of its lifespan, every sample taken the
// second for its source time.
inline bool Duration::is_infinite() const {
  return sec == kDurationInfinite.sec && nanosec == kDurationInfinite.nanosec;
}

inline Time Time::from_rtps_time(const types::RtpsTime& time) {
  if (time.seconds == 0xffffffffu && time.fraction == 0xfffffffeu) {
    return Time{0x7fffffff, 0x7fffffff};
  }
  const auto sec = static_cast<std::int32_t>(time.seconds);
  if (time.fraction == 0xffffffffu) return Time{sec, 0xffffffffu};
  // The fraction 0xfffffffe rounds up to a whole second: kept just below it.
  return Time{sec, std::min<std::uint32_t>(types::fraction_to_nanos(time.fraction), 999'999'999)};
}

// Diagnostic forms: "Duration { sec: 1, nanosec: 500000000 }" (the fields as stored).
std::string debug_string(const Time& t);
std::string debug_string(const Duration& d);

}  // namespace zorvane::infrastructure
