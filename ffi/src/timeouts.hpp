#pragma once

// How time-outs cross the C boundary.

#include <cstdint>
#include <optional>

#include "infrastructure/time.hpp"

namespace zorvane::ffi {

// Milliseconds of a wait: m becomes m / 1000 s and (m mod 1000) ms; a negative count waits
// without limit.
infrastructure::Duration wait_timeout_ms(std::int32_t timeout_ms);

// The time-out of the acknowledgment waits: seconds the quotient cut to 32 bits, the rest in
// nanoseconds; none for a negative count, which the caller refuses with 11.
std::optional<infrastructure::Duration> acknowledgment_timeout_ms(std::int64_t timeout_ms);

}  // namespace zorvane::ffi
