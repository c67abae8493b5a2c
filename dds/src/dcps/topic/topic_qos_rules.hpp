#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::topic {

// The QoS rules of topics. Creation applies the value rule and the resource-limit rule
// (`check_consistency`); enabling and a change add the unsupported-value rule between the two
// (`check_topic_qos`); a change of an enabled topic's QoS adds the immutability rule.

// Unsupported for values the system does not carry: topic data, a durability service other
// than its default, a latency budget or a transport priority.
infrastructure::DdsResult<void> check_supported(const infrastructure::qos::TopicQos& qos);

// InconsistentPolicy when the resource limits contradict each other or the history depth
// (-1 is unlimited; `max_instances` plays no part).
infrastructure::DdsResult<void> check_resource_limits(const infrastructure::qos::TopicQos& qos);

// BadParameter for a value invalid by itself (`qos::check_values`), then the resource limits.
infrastructure::DdsResult<void> check_consistency(const infrastructure::qos::TopicQos& qos);

// The values, the unsupported values, then the resource limits.
infrastructure::DdsResult<void> check_topic_qos(const infrastructure::qos::TopicQos& qos);

// ImmutablePolicy when `next` differs from `current` in any policy but deadline and lifespan
// (the others are held at their defaults by `check_supported`).
infrastructure::DdsResult<void> check_immutable(const infrastructure::qos::TopicQos& current,
                                                const infrastructure::qos::TopicQos& next);

}  // namespace zorvane::dcps::topic
