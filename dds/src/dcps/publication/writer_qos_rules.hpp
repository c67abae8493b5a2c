#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::publication {

// The rules a writer QoS must pass to be created, enabled or set: InconsistentPolicy when the
// resource limits contradict each other or the history depth.
infrastructure::DdsResult<void> check_writer_limits(const infrastructure::qos::DataWriterQos& qos);

// Enabling and setting add: Unsupported for a latency budget, a transport priority, a writer
// that does not push, or a NACK suppression, which the writer does not carry; then the limits.
infrastructure::DdsResult<void> check_writer_qos(const infrastructure::qos::DataWriterQos& qos);

// ImmutablePolicy when `next` changes a policy an enabled writer keeps for its life: durability
// and its service, liveliness, reliability, destination order, history, resource limits,
// ownership, data representation and the reliability extension.
infrastructure::DdsResult<void> check_writer_qos_change(
    const infrastructure::qos::DataWriterQos& current,
    const infrastructure::qos::DataWriterQos& next);

}  // namespace zorvane::dcps::publication
