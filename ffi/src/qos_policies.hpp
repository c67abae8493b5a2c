#pragma once

// How QoS policy values cross the C boundary: durations as signed nanoseconds and kinds as
// the C API's codes.

#include <cstdint>
#include <optional>

#include "infrastructure/time.hpp"

namespace zorvane::ffi {

// Negative: zero; 2147483647000000000 or more: infinite; else seconds and nanoseconds.
infrastructure::Duration duration_from_ns(std::int64_t ns);
// Infinite: INT64_MAX; else seconds (signed 32-bit) x 10^9 + nanoseconds.
std::int64_t ns_from_duration(const infrastructure::Duration& duration);

// The policy kind of a code 0..`last`, the kinds being numbered as their codes; none outside.
template <class Kind>
std::optional<Kind> kind_of(std::int32_t code, std::int32_t last) {
  if (code < 0 || code > last) return std::nullopt;
  return static_cast<Kind>(code);
}

}  // namespace zorvane::ffi
