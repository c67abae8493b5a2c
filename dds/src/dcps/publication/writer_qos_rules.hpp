#pragma once

#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::dcps::publication {

// The rules a writer QoS must pass to be created: BadParameter for a value invalid by itself
// (`qos::check_values`), then InconsistentPolicy when the resource limits contradict each other
// or the history depth, or the durability service's limits its own depth.
infrastructure::DdsResult<void> check_writer_consistency(
    const infrastructure::qos::DataWriterQos& qos);

// Enabling and setting add, between the two: Unsupported for a latency budget, a transport
// priority, a writer that does not push, or a NACK suppression, which the writer does not
// carry.
infrastructure::DdsResult<void> check_writer_qos(const infrastructure::qos::DataWriterQos& qos);

// ImmutablePolicy when `next` changes a policy an enabled writer keeps for its life: durability
// and its service, liveliness, reliability, destination order, history, resource limits,
// ownership, data representation and the reliability extension.
infrastructure::DdsResult<void> check_writer_qos_change(
    const infrastructure::qos::DataWriterQos& current,
    const infrastructure::qos::DataWriterQos& next);

}  // namespace zorvane::dcps::publication
