#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "xtypes/type_identifier.hpp"

namespace zorvane::xtypes {

struct TypeObject;

// The system's own data types that describe themselves to XTypes: the QoS policies that travel
// in discovery data with their kinds, `Duration`, `Guid`, `EntityId`, `ParticipantMessageData`
// and the three builtin topic data types. Each has a complete type object and a type identifier
// computed from it once per process.
enum class OwnType : std::uint8_t {
  DataRepresentationId,
  DataRepresentationQosPolicy,
  DeadlineQosPolicy,
  DestinationOrderQosPolicy,
  DestinationOrderQosPolicyKind,
  DurabilityQosPolicy,
  DurabilityQosPolicyKind,
  DurabilityServiceQosPolicy,
  GroupDataQosPolicy,
  HistoryQosPolicyKind,
  LatencyBudgetQosPolicy,
  LifespanQosPolicy,
  LivelinessQosPolicy,
  LivelinessQosPolicyKind,
  OwnershipQosPolicy,
  OwnershipQosPolicyKind,
  OwnershipStrengthQosPolicy,
  PartitionQosPolicy,
  PresentationQosAccessScopeKind,
  PresentationQosPolicy,
  ReliabilityQosPolicy,
  ReliabilityQosPolicyKind,
  TimeBasedFilterQosPolicy,
  TopicDataQosPolicy,
  TypeConsistencyEnforcementQosPolicy,
  TypeConsistencyKind,
  UserDataQosPolicy,
  Duration,
  Guid,
  EntityId,
  ParticipantMessageData,
  ParticipantBuiltinTopicData,
  PublicationBuiltinTopicData,
  SubscriptionBuiltinTopicData,
};

inline constexpr std::size_t kOwnTypeCount = 34;

// (identifier, complete type object) pairs of a type and the types it depends on, the type's
// own pair first, each type once.
using TypeObjectPairs = std::vector<std::pair<TypeIdentifier, TypeObject>>;

// The type name of the object's header, without module path ("Duration").
std::string_view own_type_short_name(OwnType type);
// "zorvane::" + module path + "::" + short name; the key of the type in `types_in_progress`.
std::string_view own_type_qualified_name(OwnType type);

// The `MinimalTypeId` over the first 14 bytes of the MD5 digest of the name's bytes: the
// placeholder answered on recursion and the identifier of member types without a description.
TypeIdentifier type_name_identifier(std::string_view name);

// The type's identifier: its cached `CompleteTypeId`, or the placeholder of its short name when
// this thread is computing that identifier further up the stack. Safe from any thread; a thread
// that asks while another fills the cell waits for it. Never fails.
TypeIdentifier type_identifier(OwnType type);
// As `type_identifier`, answering the given placeholder on recursion.
TypeIdentifier cached_type_identifier(OwnType type, TypeIdentifier placeholder);

// A new complete type object of the type on every call; equal calls build equal objects.
TypeObject build_type_object(OwnType type);

// Appends the type's pair and then, in member order, those of its described member types,
// skipping a type whose hash the list already holds (and its members with it).
void collect_type_objects(OwnType type, TypeObjectPairs& list);

// The identifier of `GuidPrefix`: a plain array of 12 bytes, built on every call.
TypeIdentifier guid_prefix_type_identifier();

// How often the identifier cell of the type ran its initialiser in this process: 0 or 1.
std::uint32_t own_type_initialiser_runs(OwnType type);

}  // namespace zorvane::xtypes
