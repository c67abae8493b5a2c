#include "dcps/publication/writer_qos_rules.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::qos::DataWriterQos;

DdsResult<void> check_writer_limits(const DataWriterQos& qos) {
  if (!infrastructure::qos::limits_consistent(qos.resource_limits, qos.history.kind)) {
    return fail(DdsError::Kind::InconsistentPolicy);
  }
  return {};
}

DdsResult<void> check_writer_qos(const DataWriterQos& qos) {
  const auto& extension = qos.writer_reliability_extension;
  if (!(qos.latency_budget.duration == infrastructure::kDurationZero) ||
      qos.transport_priority.value != 0 || !extension.push_mode ||
      !(extension.nack_suppression_duration == infrastructure::kDurationZero)) {
    return fail(DdsError::Kind::Unsupported);
  }
  return check_writer_limits(qos);
}

DdsResult<void> check_writer_qos_change(const DataWriterQos& current, const DataWriterQos& next) {
  const bool same = infrastructure::qos::same_lifelong_endpoint_policies(current, next) &&
                    current.durability_service == next.durability_service &&
                    current.writer_reliability_extension == next.writer_reliability_extension;
  if (!same) return fail(DdsError::Kind::ImmutablePolicy);
  return {};
}

}  // namespace zorvane::dcps::publication
