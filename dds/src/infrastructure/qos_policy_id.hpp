#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::infrastructure {

// The numbering of QoS policies in status and incompatibility reports: the standard DDS ids
// 0 to 24, and 25 for the participant property policy.
enum class QosPolicyId : std::uint8_t {
  Invalid = 0,
  UserData = 1,
  Durability = 2,
  Presentation = 3,
  Deadline = 4,
  LatencyBudget = 5,
  Ownership = 6,
  OwnershipStrength = 7,
  Liveliness = 8,
  TimeBasedFilter = 9,
  Partition = 10,
  Reliability = 11,
  DestinationOrder = 12,
  History = 13,
  ResourceLimits = 14,
  EntityFactory = 15,
  WriterDataLifecycle = 16,
  ReaderDataLifecycle = 17,
  TopicData = 18,
  GroupData = 19,
  TransportPriority = 20,
  Lifespan = 21,
  DurabilityService = 22,
  DataRepresentation = 23,
  TypeConsistencyEnforcement = 24,
  Property = 25,
};

// The variant name ("Durability"). A value outside 0 to 25 (only a cast can make one) answers
// "Unknown".
std::string_view qos_policy_name(QosPolicyId id);

// Diagnostic form: the variant name.
std::string debug_string(QosPolicyId id);

}  // namespace zorvane::infrastructure
