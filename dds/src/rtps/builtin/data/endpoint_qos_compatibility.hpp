#pragma once

#include <optional>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "infrastructure/qos_policy_id.hpp"

namespace zorvane::rtps::builtin::data {

// Whether a writer's offered QoS satisfies a reader's requested QoS, whichever of the two is
// local: durability, deadline, ownership, reliability, liveliness, presentation, destination
// order, latency budget, type name and data representation, tested in that order. Topic names
// are not compared. Pure functions of their arguments.

// True when every test passes.
bool is_qos_compatible(const zorvane::builtin::topic::SubscriptionBuiltinTopicData& reader,
                       const zorvane::builtin::topic::PublicationBuiltinTopicData& writer);

// The policy of the first failing test, for the incompatible-QoS statuses; nothing when all
// pass. The type names are not a policy and are skipped here, so a pair that differs only in
// them is incompatible without a policy to name.
std::optional<infrastructure::QosPolicyId> first_incompatible_qos_policy(
    const zorvane::builtin::topic::SubscriptionBuiltinTopicData& reader,
    const zorvane::builtin::topic::PublicationBuiltinTopicData& writer);

}  // namespace zorvane::rtps::builtin::data
