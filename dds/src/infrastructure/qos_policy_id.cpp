/*
 * Turns a policy id into its name by using the enumerator's number as an index into a constant
 * table.
 */
#include "infrastructure/qos_policy_id.hpp"

#include <array>

namespace zorvane::infrastructure {

namespace {

// Entry n must name the enumerator with value n: 11 reads "Reliability". A new policy needs its
// entry at the matching position and a larger array size.
constexpr std::array<std::string_view, 26> kNames = {
    "Invalid",
    "UserData",
    "Durability",
    "Presentation",
    "Deadline",
    "LatencyBudget",
    "Ownership",
    "OwnershipStrength",
    "Liveliness",
    "TimeBasedFilter",
    "Partition",
    "Reliability",
    "DestinationOrder",
    "History",
    "ResourceLimits",
    "EntityFactory",
    "WriterDataLifecycle",
    "ReaderDataLifecycle",
    "TopicData",
    "GroupData",
    "TransportPriority",
    "Lifespan",
    "DurabilityService",
    "DataRepresentation",
    "TypeConsistencyEnforcement",
    "Property",
};

}  // namespace

std::string_view qos_policy_name(QosPolicyId id) {
  auto index = static_cast<std::size_t>(id);
  return index < kNames.size() ? kNames[index] : "Unknown";
}

std::string debug_string(QosPolicyId id) { return std::string(qos_policy_name(id)); }

}  // namespace zorvane::infrastructure
