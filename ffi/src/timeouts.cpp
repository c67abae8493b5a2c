#include "timeouts.hpp"

namespace zorvane::ffi {

infrastructure::Duration wait_timeout_ms(std::int32_t timeout_ms) {
  if (timeout_ms < 0) return infrastructure::kDurationInfinite;
  return {timeout_ms / 1000, static_cast<std::uint32_t>(timeout_ms % 1000) * 1'000'000u};
}

std::optional<infrastructure::Duration> acknowledgment_timeout_ms(std::int64_t timeout_ms) {
  if (timeout_ms < 0) return std::nullopt;
  return infrastructure::Duration{static_cast<std::int32_t>(timeout_ms / 1000),
                                  static_cast<std::uint32_t>(timeout_ms % 1000) * 1'000'000u};
}

}  // namespace zorvane::ffi
