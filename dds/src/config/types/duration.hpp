#pragma once

// Durations and counts of configuration documents: each number may be written as an integer
// or as a named constant (`IntOrString`), the integer shape tried first.

#include <cstdint>

#include "config/types/record_reader.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::config::types {

// A time span as written: "sec" and "nanosec", both required, taken as they stand (no
// carrying, no range check beyond the widths). It becomes the runtime `Duration` unchanged.
struct Duration {
  std::int32_t sec = 0;
  std::uint32_t nanosec = 0;

  static constexpr Duration infinite() { return {2147483647, 2147483647}; }
  infrastructure::Duration to_runtime() const { return {sec, nanosec}; }
  static Duration from_runtime(const infrastructure::Duration& d) { return {d.sec, d.nanosec}; }

  friend bool operator==(const Duration&, const Duration&) = default;
};

template <>
ReadResult<Duration> deserialize<Duration>(ValueSource& source);

// "sec": a signed 32-bit integer, or "DURATION_INFINITE_SEC" / "DURATION_INFINITY"
// (2147483647) or "DURATION_ZERO_SEC" (0). Another string fails with "invalid duration
// constant: <text>", any other value with "data did not match any variant of untagged enum
// IntOrString".
ReadResult<std::int32_t> read_duration_seconds(ValueSource& source);
// "nanosec": the same for an unsigned 32-bit integer and "DURATION_INFINITE_NSEC" /
// "DURATION_INFINITY" (2147483647) or "DURATION_ZERO_NSEC" (0).
ReadResult<std::uint32_t> read_duration_nanoseconds(ValueSource& source);

// A count (`IntOrString`): a signed 32-bit integer, or "LENGTH_UNLIMITED" for -1. Another
// string fails with "invalid constant: <text>", any other value with "data did not match any
// variant of untagged enum IntOrString".
ReadResult<std::int32_t> read_count(ValueSource& source);

}  // namespace zorvane::config::types
