#pragma once

#include "serialize/cdr/generated_codec.hpp"
#include "serialize/error.hpp"

namespace zorvane::infrastructure {
struct Duration;
}  // namespace zorvane::infrastructure

namespace zorvane::infrastructure::qos {
struct HistoryQosPolicyKind;
struct DeadlineQosPolicy;
struct LatencyBudgetQosPolicy;
struct LifespanQosPolicy;
struct TimeBasedFilterQosPolicy;
struct DurabilityQosPolicy;
struct OwnershipQosPolicy;
struct DestinationOrderQosPolicy;
struct OwnershipStrengthQosPolicy;
struct UserDataQosPolicy;
struct TopicDataQosPolicy;
struct GroupDataQosPolicy;
struct PartitionQosPolicy;
struct PresentationQosPolicy;
struct ReliabilityQosPolicy;
struct LivelinessQosPolicy;
struct DurabilityServiceQosPolicy;
struct DataRepresentationQosPolicy;
struct TypeConsistencyEnforcementQosPolicy;
}  // namespace zorvane::infrastructure::qos

namespace zorvane::serialize::cdr {

class Xcdr1Writer;
class Xcdr2Writer;

// The byte forms of `Duration`, of the history kind and of the QoS policies that discovery
// data carries, members in declaration order:
// - XCDR1: the members alone, each aligned by its kind;
// - XCDR2: every one of these types is appendable, so a DHEADER comes first, and a nested
//   `Duration` or history kind carries its own;
// - kinds are 32-bit values, booleans single bytes, sequences a 32-bit count with no DHEADER;
// - the history kind is a union: discriminator 0 `KeepLast` followed by the depth, 1 `KeepAll`.
//
// Writers use the writer's byte order and alignment and fail only when a sequence has more
// than 2^32 - 1 elements. A `Duration` is written normalised (nanoseconds below 10^9); the
// infinite duration as it stands.
//
// Readers refuse a kind outside its values with `InvalidEnumDiscriminant`, at once; a history
// discriminator other than 0 and 1 with `InvalidUnionDiscriminant` (in XCDR2 after the
// DHEADER's end rule, whose own failure wins). In XCDR2 a DHEADER exhausted before a member
// fails with the missing-field text naming it, members overrunning it with the size-mismatch
// text, and trailing bytes inside it are skipped.
#define ZORVANE_DECLARE_QOS_CODEC(Type)                                     \
  SerializeResult<void> serialize_xcdr1(const Type& value, Xcdr1Writer& w); \
  SerializeResult<void> serialize_xcdr2(const Type& value, Xcdr2Writer& w); \
  template <>                                                               \
  SerializeResult<Type> deserialize_xcdr1<Type>(Xcdr1Reader & in);          \
  template <>                                                               \
  SerializeResult<Type> deserialize_xcdr2<Type>(Xcdr2Reader & r);

ZORVANE_DECLARE_QOS_CODEC(infrastructure::Duration)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::HistoryQosPolicyKind)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::DeadlineQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::LatencyBudgetQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::LifespanQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::TimeBasedFilterQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::DurabilityQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::OwnershipQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::DestinationOrderQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::OwnershipStrengthQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::UserDataQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::TopicDataQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::GroupDataQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::PartitionQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::PresentationQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::ReliabilityQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::LivelinessQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::DurabilityServiceQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::DataRepresentationQosPolicy)
ZORVANE_DECLARE_QOS_CODEC(infrastructure::qos::TypeConsistencyEnforcementQosPolicy)

#undef ZORVANE_DECLARE_QOS_CODEC

}  // namespace zorvane::serialize::cdr
