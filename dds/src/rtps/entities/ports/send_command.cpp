/*
 * Arithmetic on spans split into seconds and nanoseconds, which clamps at zero or the largest
 * value or returns nothing instead of wrapping; it relies on nanoseconds staying below 10^9.
 */
#include "rtps/entities/ports/send_command.hpp"

#include <limits>

namespace zorvane::rtps::entities::ports {

namespace {

constexpr std::uint32_t kNanosPerSecond = 1'000'000'000;

}  // namespace

Duration Duration::from_span(std::chrono::nanoseconds span) {
  if (span <= std::chrono::nanoseconds::zero()) return {};
  const auto count = static_cast<std::uint64_t>(span.count());
  return {count / kNanosPerSecond, static_cast<std::uint32_t>(count % kNanosPerSecond)};
}

std::optional<Duration> checked_add(const Duration& a, const Duration& b) {
  std::uint32_t nanos = a.nanoseconds + b.nanoseconds;  // both below 10^9: no overflow
  std::uint64_t carry = 0;
  if (nanos >= kNanosPerSecond) {
    nanos -= kNanosPerSecond;
    carry = 1;
  }
  std::uint64_t seconds = 0;
  // The carry needs its own check: seconds that sum to exactly 2^64 - 1 fit, but overflow once it
  // is added.
  if (__builtin_add_overflow(a.seconds, b.seconds, &seconds) ||
      __builtin_add_overflow(seconds, carry, &seconds)) {
    return std::nullopt;
  }
  return Duration{seconds, nanos};
}

Duration saturating_sub(const Duration& a, const Duration& b) {
  if (b >= a) return {};
  if (a.nanoseconds >= b.nanoseconds) {
    return {a.seconds - b.seconds, a.nanoseconds - b.nanoseconds};
  }
  // Borrows one second: {5, 200} - {3, 700} gives {1, 999'999'500}. Since b < a, a.seconds is the
  // larger here, so the extra 1 cannot wrap.
  return {a.seconds - b.seconds - 1, a.nanoseconds + kNanosPerSecond - b.nanoseconds};
}

std::chrono::nanoseconds to_timer_period(const Duration& d) {
  using Rep = std::chrono::nanoseconds::rep;
  constexpr auto kMax = std::numeric_limits<Rep>::max();
  if (d.seconds > static_cast<std::uint64_t>(kMax / kNanosPerSecond)) {
    return std::chrono::nanoseconds::max();
  }
  const Rep whole = static_cast<Rep>(d.seconds) * kNanosPerSecond;
  // At 9'223'372'036 whole seconds only 854'775'807 ns still fit.
  if (whole > kMax - d.nanoseconds) return std::chrono::nanoseconds::max();
  return std::chrono::nanoseconds(whole + d.nanoseconds);
}

}  // namespace zorvane::rtps::entities::ports
