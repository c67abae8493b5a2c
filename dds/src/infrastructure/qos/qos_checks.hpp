#pragma once

// The value checks every entity kind applies to a QoS it is given, at creation, enabling and
// `set_qos` alike, so that a topic, a writer and a reader refuse the same value with the same
// kind and text. The error carries a text naming the record, the field and the value, and each
// refusal is logged at error level with it, ending in " - returning <kind>" ("DataWriterQos
// deadline.period is negative: Duration { sec: -1, nanosec: 0 } - returning BadParameter").

#include <cstdint>
#include <string_view>

#include "infrastructure/error.hpp"
#include "infrastructure/qos/entity_qos.hpp"

namespace zorvane::infrastructure::qos {

// The log target of the refusals of this file.
inline constexpr std::string_view kQosCheckTarget = "zorvane::dcps::infrastructure::qos_policy";

// Logs `text` followed by " - returning <kind name>" under `target` at error level and answers
// the failure of `kind` carrying `text`. The one way an entity refuses a QoS with a reason.
tl::unexpected<DdsError> refuse(std::string_view target, DdsError::Kind kind,
                                std::string_view text);

// BadParameter for a value that is invalid by itself: a negative duration (the infinite one is
// valid), a KeepLast depth below 1 (history and durability service) or a resource limit below
// -1, the unlimited value (resource limits and durability service). Each record's every
// duration is tested, its reliability-extension timings included.
DdsResult<void> check_values(const TopicQos& qos);
DdsResult<void> check_values(const DataWriterQos& qos);
DdsResult<void> check_values(const DataReaderQos& qos);

// InconsistentPolicy when resource limits disagree with each other or with a history (-1
// unlimited): a limited `max_samples` needs a limited `max_samples_per_instance` no greater
// than it, and a KeepLast depth may not pass a limited `max_samples_per_instance`. Both limits
// unlimited pass whatever the depth; `max_instances` plays no part. `record` names the QoS
// record in the text.
DdsResult<void> check_limits(std::string_view record, const ResourceLimitsQosPolicy& limits,
                             const HistoryQosPolicyKind& history);
// The same rule for the history and limits a durability service keeps.
DdsResult<void> check_limits(std::string_view record, const DurabilityServiceQosPolicy& service);

}  // namespace zorvane::infrastructure::qos
