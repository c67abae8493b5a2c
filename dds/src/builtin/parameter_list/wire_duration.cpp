#include "builtin/parameter_list/wire_duration.hpp"

#include <cstdint>
#include <limits>

namespace zorvane::builtin::parameter_list {

namespace {
constexpr std::uint32_t kAllOnes = 0xffffffff;
}

types::RtpsDuration duration_to_wire(const infrastructure::Duration& d) {
  if (d.is_infinite()) return types::kRtpsDurationInfinite;
  if (d.nanosec == kAllOnes) return {d.sec, kAllOnes};
  const auto n = d.normalised();
  if (n.sec > std::numeric_limits<std::int32_t>::max()) return types::kRtpsDurationInfinite;
  const auto fraction = ((std::uint64_t{n.nanosec} << 23) + 976'562) / 1'953'125;
  return {static_cast<std::int32_t>(n.sec), static_cast<std::uint32_t>(fraction)};
}

infrastructure::Duration duration_from_wire(const types::RtpsDuration& d) {
  if (d.fraction == kAllOnes) {
    return {d.seconds, d.seconds == 0x7fffffff ? 0x7fffffffu : kAllOnes};
  }
  const auto nanos = (std::uint64_t{d.fraction} * 1'000'000'000 + (std::uint64_t{1} << 31)) >> 32;
  return {d.seconds, static_cast<std::uint32_t>(nanos)};
}

}  // namespace zorvane::builtin::parameter_list
