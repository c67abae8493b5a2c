#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zorvane::dcps::infrastructure::qos {

// Numbers the policies in status and incompatibility reports: 0 to 24 are the standard DDS
// policy ids, 25 names the participant's property policy.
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

// The variant name ("Durability"); "Invalid" also for a value outside the table.
std::string_view qos_policy_name(QosPolicyId id);
// Diagnostic form: the name.
std::string debug_string(QosPolicyId id);

}  // namespace zorvane::dcps::infrastructure::qos
