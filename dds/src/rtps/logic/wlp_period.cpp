#include "rtps/logic/wlp_internal.hpp"

namespace zorvane::rtps::logic::wlp {

namespace {

constexpr std::uint64_t kNanosPerSecond = 1'000'000'000;
constexpr std::uint32_t kAllOnes = 0xffffffff;

}  // namespace

types::RtpsDuration to_rtps_lease(const infrastructure::Duration& lease) {
  if (lease.nanosec == kAllOnes || lease.is_infinite()) return types::kRtpsDurationInfinite;
  // Not `types::nanos_to_fraction`: the nanoseconds are taken as given, not normalised, and
  // from 10^9 on clamp to the largest fraction where that helper would wrap round.
  const std::uint64_t fraction =
      ((static_cast<std::uint64_t>(lease.nanosec) << 32) + kNanosPerSecond / 2) / kNanosPerSecond;
  return {lease.sec, static_cast<std::uint32_t>(std::min<std::uint64_t>(fraction, kAllOnes))};
}

bool is_unset(const types::RtpsDuration& period) {
  return period == types::RtpsDuration{0, 0} || period == types::kRtpsDurationInfinite;
}

bool shorter(const types::RtpsDuration& a, const types::RtpsDuration& b) {
  if (a.seconds != b.seconds) return a.seconds < b.seconds;
  return a.fraction < b.fraction;
}

entities::ports::Duration periodic_interval(const types::RtpsDuration& period) {
  // The fraction 0xffffffff stays 0xffffffff nanoseconds.
  const std::uint64_t nanos = types::fraction_to_nanos(period.fraction);
  const std::uint64_t seconds = period.seconds > 0 ? static_cast<std::uint64_t>(period.seconds) : 0;
  // Doubled with the carry of the nanoseconds, then divided by 3 with the remainder carried.
  const std::uint64_t doubled_nanos = 2 * nanos;
  const std::uint64_t doubled_seconds = 2 * seconds + doubled_nanos / kNanosPerSecond;
  const std::uint64_t rest_nanos = doubled_nanos % kNanosPerSecond;
  const std::uint64_t nanos_third = ((doubled_seconds % 3) * kNanosPerSecond + rest_nanos) / 3;
  return {doubled_seconds / 3 + nanos_third / kNanosPerSecond,
          static_cast<std::uint32_t>(nanos_third % kNanosPerSecond)};
}

zorvane::builtin::topic::ParticipantMessageDataKind message_kind(
    infrastructure::qos::LivelinessQosPolicyKind kind) {
  using infrastructure::qos::LivelinessQosPolicyKind;
  if (kind == LivelinessQosPolicyKind::Automatic) {
    return zorvane::builtin::topic::kAutomaticLivelinessUpdate;
  }
  if (kind == LivelinessQosPolicyKind::ManualByParticipant) {
    return zorvane::builtin::topic::kManualLivelinessUpdate;
  }
  return {};
}

}  // namespace zorvane::rtps::logic::wlp
