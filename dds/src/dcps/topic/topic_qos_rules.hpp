#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::topic {

// The three QoS rules of topics. Creation applies the resource-limit rule alone; enabling
// adds the unsupported-value rule; a change of an enabled topic's QoS adds the immutability
// rule.

// Unsupported for values the system does not carry: topic data, a durability service other
// than its default, a latency budget or a transport priority.
infrastructure::DdsResult<void> check_supported(const infrastructure::qos::TopicQos& qos);

// InconsistentPolicy when the resource limits contradict each other or the history depth
// (-1 is unlimited; `max_instances` plays no part).
infrastructure::DdsResult<void> check_resource_limits(const infrastructure::qos::TopicQos& qos);

// ImmutablePolicy when `next` differs from `current` in any policy but deadline and lifespan
// (the others are held at their defaults by `check_supported`).
infrastructure::DdsResult<void> check_immutable(const infrastructure::qos::TopicQos& current,
                                                const infrastructure::qos::TopicQos& next);

}  // namespace zorvane::dcps::topic
