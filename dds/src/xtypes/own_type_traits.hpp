#pragma once

// Maps the C++ types of the system to their descriptions, so generic code can ask
// `type_identifier<ReliabilityQosPolicy>()`. Only declares the mapped types: including this
// does not pull in the QoS headers.

#include <cstdint>
#include <type_traits>

#include "xtypes/own_types.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::infrastructure {
struct Duration;
}  // namespace zorvane::infrastructure

namespace zorvane::infrastructure::qos {
enum class DataRepresentationId : std::uint8_t;
struct DataRepresentationQosPolicy;
struct DeadlineQosPolicy;
struct DestinationOrderQosPolicy;
enum class DestinationOrderQosPolicyKind : std::uint8_t;
struct DurabilityQosPolicy;
enum class DurabilityQosPolicyKind : std::uint8_t;
struct DurabilityServiceQosPolicy;
struct GroupDataQosPolicy;
struct HistoryQosPolicyKind;
struct LatencyBudgetQosPolicy;
struct LifespanQosPolicy;
struct LivelinessQosPolicy;
enum class LivelinessQosPolicyKind : std::uint8_t;
struct OwnershipQosPolicy;
enum class OwnershipQosPolicyKind : std::uint8_t;
struct OwnershipStrengthQosPolicy;
struct PartitionQosPolicy;
enum class PresentationQosAccessScopeKind : std::uint8_t;
struct PresentationQosPolicy;
struct ReliabilityQosPolicy;
enum class ReliabilityQosPolicyKind : std::uint8_t;
struct TimeBasedFilterQosPolicy;
struct TopicDataQosPolicy;
struct TypeConsistencyEnforcementQosPolicy;
enum class TypeConsistencyKind : std::uint8_t;
struct UserDataQosPolicy;
}  // namespace zorvane::infrastructure::qos

namespace zorvane::types {
struct Guid;
struct EntityId;
struct GuidPrefix;
}  // namespace zorvane::types

namespace zorvane::xtypes {

// `DescribedType<T>::kind` names the description of T. Left undefined for types without one;
// a type defined elsewhere (the builtin topic data) specialises it next to its definition.
template <class T>
struct DescribedType;

template <OwnType K>
struct OwnTypeTag {
  static constexpr OwnType kind = K;
};

// Each described QoS type shares its name with its description.
#define ZORVANE_DESCRIBED_QOS(Name) \
  template <>                       \
  struct DescribedType<infrastructure::qos::Name> : OwnTypeTag<OwnType::Name> {}
ZORVANE_DESCRIBED_QOS(DataRepresentationId);
ZORVANE_DESCRIBED_QOS(DataRepresentationQosPolicy);
ZORVANE_DESCRIBED_QOS(DeadlineQosPolicy);
ZORVANE_DESCRIBED_QOS(DestinationOrderQosPolicy);
ZORVANE_DESCRIBED_QOS(DestinationOrderQosPolicyKind);
ZORVANE_DESCRIBED_QOS(DurabilityQosPolicy);
ZORVANE_DESCRIBED_QOS(DurabilityQosPolicyKind);
ZORVANE_DESCRIBED_QOS(DurabilityServiceQosPolicy);
ZORVANE_DESCRIBED_QOS(GroupDataQosPolicy);
ZORVANE_DESCRIBED_QOS(HistoryQosPolicyKind);
ZORVANE_DESCRIBED_QOS(LatencyBudgetQosPolicy);
ZORVANE_DESCRIBED_QOS(LifespanQosPolicy);
ZORVANE_DESCRIBED_QOS(LivelinessQosPolicy);
ZORVANE_DESCRIBED_QOS(LivelinessQosPolicyKind);
ZORVANE_DESCRIBED_QOS(OwnershipQosPolicy);
ZORVANE_DESCRIBED_QOS(OwnershipQosPolicyKind);
ZORVANE_DESCRIBED_QOS(OwnershipStrengthQosPolicy);
ZORVANE_DESCRIBED_QOS(PartitionQosPolicy);
ZORVANE_DESCRIBED_QOS(PresentationQosAccessScopeKind);
ZORVANE_DESCRIBED_QOS(PresentationQosPolicy);
ZORVANE_DESCRIBED_QOS(ReliabilityQosPolicy);
ZORVANE_DESCRIBED_QOS(ReliabilityQosPolicyKind);
ZORVANE_DESCRIBED_QOS(TimeBasedFilterQosPolicy);
ZORVANE_DESCRIBED_QOS(TopicDataQosPolicy);
ZORVANE_DESCRIBED_QOS(TypeConsistencyEnforcementQosPolicy);
ZORVANE_DESCRIBED_QOS(TypeConsistencyKind);
ZORVANE_DESCRIBED_QOS(UserDataQosPolicy);
#undef ZORVANE_DESCRIBED_QOS

template <>
struct DescribedType<infrastructure::Duration> : OwnTypeTag<OwnType::Duration> {};
template <>
struct DescribedType<types::Guid> : OwnTypeTag<OwnType::Guid> {};
template <>
struct DescribedType<types::EntityId> : OwnTypeTag<OwnType::EntityId> {};

// The identifier of T; for `GuidPrefix` the 12-byte array identifier, which has no cell.
template <class T>
TypeIdentifier type_identifier() {
  if constexpr (std::is_same_v<T, types::GuidPrefix>) {
    return guid_prefix_type_identifier();
  } else {
    return type_identifier(DescribedType<T>::kind);
  }
}

template <class T>
TypeObject build_type_object() {
  return build_type_object(DescribedType<T>::kind);
}

template <class T>
void collect_type_objects(TypeObjectPairs& list) {
  collect_type_objects(DescribedType<T>::kind, list);
}

}  // namespace zorvane::xtypes
