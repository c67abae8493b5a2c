#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::subscription {

// The QoS rules of data readers. Creation applies the value rule, then the consistency rule
// (`check_reader_creation`); enabling and a QoS change add the unsupported-value rule between
// the two (`check_reader_qos`); a QoS change adds, once the reader is enabled, the rule of the
// policies it keeps for its life.

// InconsistentPolicy when the resource limits contradict each other or the KeepLast depth (-1
// is unlimited; KeepAll is not tested), or when the deadline period is shorter than the
// time-based filter's minimum separation (an infinite separation needs an infinite period).
infrastructure::DdsResult<void> check_consistency(const infrastructure::qos::DataReaderQos& qos);

// Unsupported for a latency budget or a heartbeat suppression duration other than zero.
infrastructure::DdsResult<void> check_supported(const infrastructure::qos::DataReaderQos& qos);

// BadParameter for a value invalid by itself (`qos::check_values`), then the consistency rule.
infrastructure::DdsResult<void> check_reader_creation(
    const infrastructure::qos::DataReaderQos& qos);

// The values, the unsupported values, then the consistency rule.
infrastructure::DdsResult<void> check_reader_qos(const infrastructure::qos::DataReaderQos& qos);

// ImmutablePolicy when `next` changes a policy an enabled reader keeps for its life:
// durability, ownership, reliability, liveliness, history (the depth of KeepLast only),
// resource limits, destination order, data representation and the reliability extension.
// User data, deadline, latency budget, time-based filter, reader data lifecycle, type
// consistency and lifespan reference may change.
infrastructure::DdsResult<void> check_immutable_policies(
    const infrastructure::qos::DataReaderQos& current,
    const infrastructure::qos::DataReaderQos& next);

}  // namespace zorvane::dcps::subscription
