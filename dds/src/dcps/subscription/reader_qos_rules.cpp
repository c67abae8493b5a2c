#include "dcps/subscription/reader_qos_rules.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::Duration;
using infrastructure::fail;

namespace {

constexpr std::int32_t kUnlimited = -1;

bool is_zero(const Duration& d) { return d.sec == 0 && d.nanosec == 0; }

// Seconds signed, then nanoseconds unsigned; the infinite duration is longer than any other.
bool shorter_than(const Duration& period, const Duration& separation) {
  if (period.is_infinite()) return false;
  if (separation.is_infinite()) return true;
  if (period.sec != separation.sec) return period.sec < separation.sec;
  return period.nanosec < separation.nanosec;
}

}  // namespace

DdsResult<void> check_consistency(const infrastructure::qos::DataReaderQos& qos) {
  const auto& limits = qos.resource_limits;
  const std::int32_t samples = limits.max_samples;
  const std::int32_t per_instance = limits.max_samples_per_instance;
  if (samples != kUnlimited && (per_instance == kUnlimited || per_instance > samples)) {
    return fail(DdsError::Kind::InconsistentPolicy);
  }
  if (per_instance != kUnlimited && qos.history.kind.is_keep_last() &&
      qos.history.kind.depth > per_instance) {
    return fail(DdsError::Kind::InconsistentPolicy);
  }
  if (shorter_than(qos.deadline.period, qos.time_based_filter.minimum_separation)) {
    return fail(DdsError::Kind::InconsistentPolicy);
  }
  return {};
}

DdsResult<void> check_supported(const infrastructure::qos::DataReaderQos& qos) {
  if (!is_zero(qos.latency_budget.duration) ||
      !is_zero(qos.reader_reliability_extension.heartbeat_suppression_duration)) {
    return fail(DdsError::Kind::Unsupported);
  }
  return {};
}

DdsResult<void> check_immutable_policies(const infrastructure::qos::DataReaderQos& current,
                                         const infrastructure::qos::DataReaderQos& next) {
  if (!infrastructure::qos::same_lifelong_endpoint_policies(current, next) ||
      !(current.reader_reliability_extension == next.reader_reliability_extension)) {
    return fail(DdsError::Kind::ImmutablePolicy);
  }
  return {};
}

}  // namespace zorvane::dcps::subscription
