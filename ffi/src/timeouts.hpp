#pragma once

// How time-outs cross the C boundary.

#include <cstdint>
#include <optional>

#include "infrastructure/time.hpp"

namespace zorvane::ffi {

// Milliseconds of a wait: m becomes m / 1000 s and (m mod 1000) ms; a negative count waits
// without limit.
infrastructure::Duration wait_timeout_ms(std::int32_t timeout_ms);

// A wait-set's time-out in units of 1/`per_second` s: a negative count, and one whose whole
// seconds do not fit the 32-bit seconds of a duration, wait without limit.
infrastructure::Duration wait_timeout(std::int64_t count, std::int64_t per_second);

// The time-out of the acknowledgment waits: seconds the quotient cut to 32 bits, the rest in
// nanoseconds; none for a negative count, which the caller refuses with 11.
std::optional<infrastructure::Duration> acknowledgment_timeout_ms(std::int64_t timeout_ms);

}  // namespace zorvane::ffi
