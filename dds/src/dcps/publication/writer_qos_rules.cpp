/*
 * Judges a writer QoS at creation, at enabling or setting, and when it replaces another. The
 * checks run in a fixed order and answer the first rule broken: single values come before limits,
 * so limits are compared only once the values are valid. The functions keep no state and change
 * nothing.
 */
#include "dcps/publication/writer_qos_rules.hpp"

#include "infrastructure/qos/qos_checks.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::qos::DataWriterQos;

namespace {

constexpr std::string_view kRecord = "DataWriterQos";

DdsResult<void> check_limits(const DataWriterQos& qos) {
  if (auto limits =
          infrastructure::qos::check_limits(kRecord, qos.resource_limits, qos.history.kind);
      !limits) {
    return limits;
  }
  // The durability service has a history of its own, so its limits are checked apart from the
  // writer's.
  return infrastructure::qos::check_limits(kRecord, qos.durability_service);
}

}  // namespace

DdsResult<void> check_writer_consistency(const DataWriterQos& qos) {
  if (auto valid = infrastructure::qos::check_values(qos); !valid) return valid;
  return check_limits(qos);
}

DdsResult<void> check_writer_qos(const DataWriterQos& qos) {
  if (auto valid = infrastructure::qos::check_values(qos); !valid) return valid;
  const auto& extension = qos.writer_reliability_extension;
  // Each must hold its neutral value; one deviation is enough to refuse the whole QoS.
  if (!(qos.latency_budget.duration == infrastructure::kDurationZero) ||
      qos.transport_priority.value != 0 || !extension.push_mode ||
      !(extension.nack_suppression_duration == infrastructure::kDurationZero)) {
    return fail(DdsError::Kind::Unsupported);
  }
  return check_limits(qos);
}

DdsResult<void> check_writer_qos_change(const DataWriterQos& current, const DataWriterQos& next) {
  const bool same = infrastructure::qos::same_lifelong_endpoint_policies(current, next) &&
                    current.durability_service == next.durability_service &&
                    current.writer_reliability_extension == next.writer_reliability_extension;
  // Answers only that something differs, not which policy.
  if (!same) return fail(DdsError::Kind::ImmutablePolicy);
  return {};
}

}  // namespace zorvane::dcps::publication
