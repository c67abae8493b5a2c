/*
 * Converts durations between the in-memory nanosecond form and the wire's binary fraction, with
 * the all-ones fraction handled apart in both directions.
 */
#include "builtin/parameter_list/wire_duration.hpp"

#include <cstdint>
#include <limits>

namespace zorvane::builtin::parameter_list {

namespace {
constexpr std::uint32_t kAllOnes = 0xffffffff;
}

types::RtpsDuration duration_to_wire(const infrastructure::Duration& d) {
  if (d.is_infinite()) return types::kRtpsDurationInfinite;
  // Must come before normalising, which would fold 4294967295 ns into 4 s and 294967295 ns and
  // lose the marker that `duration_from_wire` restores.
  if (d.nanosec == kAllOnes) return {d.sec, kAllOnes};
  const auto n = d.normalised();
  if (n.sec > std::numeric_limits<std::int32_t>::max()) return types::kRtpsDurationInfinite;
  return {static_cast<std::int32_t>(n.sec), types::nanos_to_fraction(n.nanosec)};
}

infrastructure::Duration duration_from_wire(const types::RtpsDuration& d) {
  if (d.fraction == kAllOnes) {
    return {d.seconds, d.seconds == 0x7fffffff ? 0x7fffffffu : kAllOnes};
  }
  return {d.seconds, types::fraction_to_nanos(d.fraction)};
}

}  // namespace zorvane::builtin::parameter_list
