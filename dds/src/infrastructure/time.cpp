/*
 * Reads the wall clock into Time and compares, converts and exposes Duration values to filters.
 * Finite durations pass through normalised() first, and the infinite one is singled out before
 * that, because carrying would change the raw fields it is recognised by.
 */
#include "infrastructure/time.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/clock.hpp"
#include "infrastructure/sql_value.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::infrastructure {

namespace {

constexpr std::int64_t kNanosPerSec = 1'000'000'000;

}  // namespace

Time Time::now() {
  const std::int64_t ns = common::clock().realtime().count();
  if (ns < 0) return kTimeInvalid;
  const std::int64_t sec = ns / kNanosPerSec;
  // Only the seconds saturate; the nanoseconds remain the true remainder. A reading of 1500000000
  // ns gives (1, 500000000).
  return {static_cast<std::int32_t>(std::min<std::int64_t>(sec, 0x7fffffff)),
          static_cast<std::uint32_t>(ns % kNanosPerSec)};
}

NormalisedDuration Duration::normalised() const {
  // Widened before adding, so the carry of up to 4 seconds cannot overflow: (1, 2500000000)
  // becomes (3, 500000000).
  return {std::int64_t{sec} + nanosec / kNanosPerSec,
          static_cast<std::uint32_t>(nanosec % kNanosPerSec)};
}

std::strong_ordering Duration::cmp(const Duration& a, const Duration& b) {
  const bool a_inf = a.is_infinite();
  const bool b_inf = b.is_infinite();
  // False orders before true, so the infinite side is greater, and two infinite durations are
  // equal.
  if (a_inf || b_inf) return a_inf <=> b_inf;
  return a.normalised() <=> b.normalised();
}

DdsResult<std::chrono::nanoseconds> Duration::to_std(const Duration& d) {
  constexpr std::string_view kTarget = "std::chrono::nanoseconds";
  if (d.is_infinite())
    return fail_with(fmt::format("Cannot convert infinite Duration to {}", kTarget));
  const NormalisedDuration n = d.normalised();
  // Tested after the carry: (-1, 1500000000) becomes (0, 500000000) and converts.
  if (n.sec < 0) {
    return fail_with(
        fmt::format("Cannot convert negative Duration ({} sec) to {}", n.sec, kTarget));
  }
  // At most 2^31 + 3 seconds, far inside the 64-bit nanosecond range.
  return std::chrono::nanoseconds(n.sec * kNanosPerSec + n.nanosec);
}

DdsResult<infrastructure::SqlValue> Duration::sql_field_value(infrastructure::AnyValueRef value,
                                                              std::string_view path) {
  const Duration* d = value.get<Duration>();
  if (d == nullptr) return sql_type_mismatch_error();
  const FieldPath p = split_field_path(path);
  if (p.nested) {
    if (p.head == "sec" || p.head == "nanosec") return sql_no_nested_field_error(p.rest);
    return sql_not_nested_type_error(p.head);
  }
  // Carrying would turn the infinite duration's seconds from 2147483647 into 2147483649.
  const NormalisedDuration n =
      d->is_infinite() ? NormalisedDuration{d->sec, d->nanosec} : d->normalised();
  if (path == "sec") return SqlValue(static_cast<__int128>(n.sec));
  if (path == "nanosec") return SqlValue(static_cast<__int128>(n.nanosec));
  return sql_field_not_found_error(path);
}

bool Duration::sql_has_field(std::string_view path) { return path == "sec" || path == "nanosec"; }

std::string debug_string(const Time& t) {
  return fmt::format("Time {{ sec: {}, nanosec: {} }}", t.sec, t.nanosec);
}

std::string debug_string(const Duration& d) {
  return fmt::format("Duration {{ sec: {}, nanosec: {} }}", d.sec, d.nanosec);
}

}  // namespace zorvane::infrastructure
