/*
 * Decides which topic QoS values are accepted, each function answering its first failure or an
 * empty success. `check_consistency` and `check_topic_qos` chain the same value and limit rules,
 * while `check_immutable` compares two QoS and does not judge either by itself.
 */
#include "dcps/topic/topic_qos_rules.hpp"

#include "infrastructure/qos/qos_checks.hpp"

namespace zorvane::dcps::topic {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::qos::TopicQos;

DdsResult<void> check_supported(const TopicQos& qos) {
  // One deviating policy is enough to refuse the whole QoS.
  if (!qos.topic_data.value.empty() ||
      !(qos.durability_service == infrastructure::qos::DurabilityServiceQosPolicy{}) ||
      !(qos.latency_budget.duration == infrastructure::kDurationZero) ||
      qos.transport_priority.value != 0) {
    return fail(DdsError::Kind::Unsupported);
  }
  return {};
}

DdsResult<void> check_resource_limits(const TopicQos& qos) {
  return infrastructure::qos::check_limits("TopicQos", qos.resource_limits, qos.history.kind);
}

DdsResult<void> check_consistency(const TopicQos& qos) {
  if (auto valid = infrastructure::qos::check_values(qos); !valid) return valid;
  return check_resource_limits(qos);
}

DdsResult<void> check_topic_qos(const TopicQos& qos) {
  // The order decides the error: a QoS both invalid and unsupported answers the value error.
  if (auto valid = infrastructure::qos::check_values(qos); !valid) return valid;
  if (auto supported = check_supported(qos); !supported) return supported;
  return check_resource_limits(qos);
}

// The comparison lists the fixed policies by name, so a policy added to `TopicQos` stays
// changeable on an enabled topic until it is added here. It relies on `check_supported` having
// passed `next`.
DdsResult<void> check_immutable(const TopicQos& current, const TopicQos& next) {
  const bool same = current.durability == next.durability && current.ownership == next.ownership &&
                    current.reliability == next.reliability &&
                    current.liveliness == next.liveliness && current.history == next.history &&
                    current.resource_limits == next.resource_limits &&
                    current.durability_service == next.durability_service &&
                    current.destination_order == next.destination_order &&
                    current.data_representation == next.data_representation;
  if (!same) return fail(DdsError::Kind::ImmutablePolicy);
  return {};
}

}  // namespace zorvane::dcps::topic
