#pragma once

#include "dcps/infrastructure/error.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::subscription {

// The QoS rules of data readers. Creation and enabling apply the consistency rule; enabling
// adds the unsupported-value rule.

// InconsistentPolicy when the resource limits contradict each other or the KeepLast depth (-1
// is unlimited; KeepAll is not tested), or when the deadline period is shorter than the
// time-based filter's minimum separation (an infinite separation needs an infinite period).
infrastructure::DdsResult<void> check_consistency(const infrastructure::qos::DataReaderQos& qos);

// Unsupported for a latency budget or a heartbeat suppression duration other than zero.
infrastructure::DdsResult<void> check_supported(const infrastructure::qos::DataReaderQos& qos);

}  // namespace zorvane::dcps::subscription
