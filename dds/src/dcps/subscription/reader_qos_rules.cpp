/*
 * Decides whether a reader QoS is acceptable, as a set of stateless checks that stop at the first
 * failure and hand its error back. Two entry points chain the smaller checks, values before
 * consistency, so a QoS with several faults reports only the earliest. Comparing an old QoS with a
 * new one is separate, and the caller must run it.
 */
#include "dcps/subscription/reader_qos_rules.hpp"

#include <fmt/format.h>

#include "infrastructure/qos/qos_checks.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::Duration;
using infrastructure::fail;
using infrastructure::qos::DataReaderQos;

namespace {

constexpr std::string_view kRecord = "DataReaderQos";

bool is_zero(const Duration& d) { return d.sec == 0 && d.nanosec == 0; }

}  // namespace

DdsResult<void> check_consistency(const DataReaderQos& qos) {
  if (auto limits =
          infrastructure::qos::check_limits(kRecord, qos.resource_limits, qos.history.kind);
      !limits) {
    return limits;
  }
  // Equal spans pass: a 2 s period with a 2 s separation is accepted, a 1 s period is not.
  const auto& period = qos.deadline.period;
  const auto& separation = qos.time_based_filter.minimum_separation;
  // Compared as spans: nanoseconds at or above a second carry into the seconds, and the
  // infinite duration is longer than any other.
  if (period < separation) {
    return infrastructure::qos::refuse(
        infrastructure::qos::kQosCheckTarget, DdsError::Kind::InconsistentPolicy,
        fmt::format("{} deadline.period {} is shorter than time_based_filter.minimum_separation {}",
                    kRecord, debug_string(period), debug_string(separation)));
  }
  return {};
}

DdsResult<void> check_supported(const DataReaderQos& qos) {
  if (!is_zero(qos.latency_budget.duration) ||
      !is_zero(qos.reader_reliability_extension.heartbeat_suppression_duration)) {
    return fail(DdsError::Kind::Unsupported);
  }
  return {};
}

// Skips `check_supported`, so a nonzero latency budget passes here yet gets Unsupported from
// `check_reader_qos`.
DdsResult<void> check_reader_creation(const DataReaderQos& qos) {
  if (auto valid = infrastructure::qos::check_values(qos); !valid) return valid;
  return check_consistency(qos);
}

DdsResult<void> check_reader_qos(const DataReaderQos& qos) {
  if (auto valid = infrastructure::qos::check_values(qos); !valid) return valid;
  if (auto supported = check_supported(qos); !supported) return supported;
  return check_consistency(qos);
}

// Knows nothing of the reader's state, so the caller must apply it only once the reader is
// enabled.
DdsResult<void> check_immutable_policies(const DataReaderQos& current, const DataReaderQos& next) {
  if (!infrastructure::qos::same_lifelong_endpoint_policies(current, next) ||
      !(current.reader_reliability_extension == next.reader_reliability_extension)) {
    return fail(DdsError::Kind::ImmutablePolicy);
  }
  return {};
}

}  // namespace zorvane::dcps::subscription
