// The descriptions of the system's own types. Every name, order, id, flag, value and member type
// here enters the type's equivalence hash: a change to any of them changes its identifier, which
// peers compare.
#include <array>
#include <cstddef>

#include "xtypes/own_type_catalogue_internal.hpp"

namespace zorvane::xtypes::own {
namespace {

using T = OwnType;

// Used for the enumerations, the policies and the history union. With the prefix and the short
// name it gives, for example, `zorvane::dcps::infrastructure::qos_policy::DeadlineQosPolicy`.
constexpr std::string_view kQosModule = "dcps::infrastructure::qos_policy";
constexpr std::uint16_t kAppendable = 0x0001;
constexpr std::uint16_t kMutable = 0x0002;
// Two bits in one constant, 0x0010 and 0x0020, so a field can't get one without the other through
// it.
constexpr std::uint16_t kKey = 0x0030;  // key and must understand
constexpr std::uint16_t kOptional = 0x0008;

// Enumerations.
constexpr Literal kOwnershipKind[] = {{0, "Shared"}, {1, "Exclusive"}};
constexpr Literal kAccessScopeKind[] = {{0, "Instance"}, {1, "Topic"}, {2, "Group"}};
// Numbered from 1, while the other enumerations here start at 0. The values are copied into the
// literals as written, so renumbering would give this type, and each type that refers to it,
// another identifier.
constexpr Literal kReliabilityKind[] = {{1, "BestEffort"}, {2, "Reliable"}};
constexpr Literal kLivelinessKind[] = {
    {0, "Automatic"}, {1, "ManualByParticipant"}, {2, "ManualByTopic"}};
constexpr Literal kDurabilityKind[] = {
    {0, "Volatile"}, {1, "TransientLocal"}, {2, "Transient"}, {3, "Persistent"}};
constexpr Literal kDestinationOrderKind[] = {{0, "ByReceptionTimestamp"}, {1, "BySourceTimestamp"}};
// The values follow the DDS-XTypes representation ids, in which XML stands between the two XCDR
// versions.
constexpr Literal kDataRepresentationId[] = {
    {0, "XcdrDataRepresentation"}, {1, "XmlDataRepresentation"}, {2, "Xcdr2DataRepresentation"}};
constexpr Literal kTypeConsistencyKind[] = {{0, "DisallowTypeCoercion"}, {1, "AllowTypeCoercion"}};

// The one union: "KeepAll" carries no value and so has no member.
constexpr Member kHistoryKind[] = {{0, "KeepLast", 0, kInt32, 0}};

// Appendable structures: member ids are positions.
constexpr Member kDuration[] = {{0, "sec", 0, kInt32}, {1, "nanosec", 0, kUint32}};
// Shared by the latency budget and lifespan policies. Their type objects differ in the type name
// alone, which is enough to give them different identifiers.
constexpr Member kDurationPolicy[] = {{0, "duration", 0, described(T::Duration)}};
// Has the member type of `kDurationPolicy` but can't share it: the member is named `period`, and
// member names are part of the complete object.
constexpr Member kDeadline[] = {{0, "period", 0, described(T::Duration)}};
constexpr Member kTimeBasedFilter[] = {{0, "minimum_separation", 0, described(T::Duration)}};
constexpr Member kOwnership[] = {{0, "kind", 0, described(T::OwnershipQosPolicyKind)}};
constexpr Member kOwnershipStrength[] = {{0, "value", 0, kInt32}};
constexpr Member kPresentation[] = {
    {0, "access_scope", 0, described(T::PresentationQosAccessScopeKind)},
    {1, "coherent_access", 0, kBoolean},
    {2, "ordered_access", 0, kBoolean}};
// Shared by the user, topic and group data policies, which again differ only in their type name.
// The value is an unbounded byte sequence, so none of them depends on another described type.
constexpr Member kOctetValue[] = {{0, "value", 0, kOctetSequence}};
constexpr Member kPartition[] = {{0, "name", 0, kStringSequence}};
// `Duration` is reached from several policies. `collect_type_objects` adds it at the first of them
// and afterwards finds its hash already listed.
constexpr Member kReliability[] = {{0, "kind", 0, described(T::ReliabilityQosPolicyKind)},
                                   {1, "max_blocking_time", 0, described(T::Duration)}};
constexpr Member kLiveliness[] = {{0, "kind", 0, described(T::LivelinessQosPolicyKind)},
                                  {1, "lease_duration", 0, described(T::Duration)}};
constexpr Member kDurability[] = {{0, "kind", 0, described(T::DurabilityQosPolicyKind)}};
// The only structure that refers to the history union. Collecting it into an empty list gives the
// policy itself, then `Duration`, then `HistoryQosPolicyKind`, in the order of the members.
constexpr Member kDurabilityService[] = {{0, "service_cleanup_delay", 0, described(T::Duration)},
                                         {1, "history_kind", 0, described(T::HistoryQosPolicyKind)},
                                         {2, "max_samples", 0, kInt32},
                                         {3, "max_instances", 0, kInt32},
                                         {4, "max_samples_per_instance", 0, kInt32}};
constexpr Member kDestinationOrder[] = {
    {0, "kind", 0, described(T::DestinationOrderQosPolicyKind)}};
// The element is a described enumeration, not a primitive, so the sequence takes the equivalence
// kind of the element's identifier and collecting continues through the sequence to the
// enumeration.
constexpr Member kDataRepresentation[] = {{0, "value", 0, sequence_of(T::DataRepresentationId)}};
constexpr Member kTypeConsistency[] = {
    {0, "kind", 0, described(T::TypeConsistencyKind)}, {1, "ignore_sequence_bounds", 0, kBoolean},
    {2, "ignore_string_bounds", 0, kBoolean},          {3, "ignore_member_names", 0, kBoolean},
    {4, "prevent_type_widening", 0, kBoolean},         {5, "force_type_validation", 0, kBoolean}};
// The prefix is a plain array of 12 bytes and needs no type object of its own, which leaves
// `EntityId` as the one described type below this one.
constexpr Member kGuid[] = {{0, "prefix", 0, kGuidPrefix},
                            {1, "entity_id", 0, described(T::EntityId)}};
// `EntityKind` has no description: its identifier is a hash of this string, and no object is
// collected for it. Editing the string changes the identifier of `EntityId`, then that of `Guid`,
// which contains it, and then those of the publication and subscription data.
constexpr Member kEntityId[] = {{0, "entity_key", 0, octet_array(3)},
                                {1, "entity_kind", 0, name_hash("EntityKind")}};
// Holds the prefix directly and not a `Guid`, so no member leads to another described type and
// collecting this type adds a single entry.
constexpr Member kParticipantMessageData[] = {
    {0, "participant_guid_prefix", 0, kGuidPrefix},
    {1, "kind", 0, name_hash("ParticipantMessageDataKind")},
    {2, "data", 0, kOctetSequence}};

// Fields of the mutable builtin topic data: member ids are the RTPS parameter ids.
constexpr Member kEndpointGuidField{0x005a, "endpoint_guid", kKey, described(T::Guid)};
// A field used by both publication and subscription data is defined once, so its id, name, flags
// and type agree in the two. An edit to such a field changes the identifiers of both structures.
constexpr Member kTopicNameField{0x0005, "topic_name", 0, kString8};
constexpr Member kTypeNameField{0x0007, "type_name", 0, kString8};
constexpr Member kDurabilityField{0x001d, "durability", 0, described(T::DurabilityQosPolicy)};
// Listed in the publication data only. Through this field the history union becomes a dependency
// of that structure; the subscription data does not reach it.
constexpr Member kDurabilityServiceField{0x001e, "durability_service", 0,
                                         described(T::DurabilityServiceQosPolicy)};
constexpr Member kDeadlineField{0x0023, "deadline", 0, described(T::DeadlineQosPolicy)};
constexpr Member kLatencyBudgetField{0x0027, "latency_budget", 0,
                                     described(T::LatencyBudgetQosPolicy)};
constexpr Member kLivelinessField{0x001b, "liveliness", 0, described(T::LivelinessQosPolicy)};
constexpr Member kReliabilityField{0x001a, "reliability", 0, described(T::ReliabilityQosPolicy)};
constexpr Member kLifespanField{0x002b, "lifespan", 0, described(T::LifespanQosPolicy)};
constexpr Member kUserDataField{0x002c, "user_data", 0, described(T::UserDataQosPolicy)};
constexpr Member kOwnershipField{0x001f, "ownership", 0, described(T::OwnershipQosPolicy)};
// Listed in the publication data only: a subscription states the kind of ownership but no
// strength.
constexpr Member kOwnershipStrengthField{0x0006, "ownership_strength", 0,
                                         described(T::OwnershipStrengthQosPolicy)};
constexpr Member kDestinationOrderField{0x0025, "destination_order", 0,
                                        described(T::DestinationOrderQosPolicy)};
constexpr Member kPresentationField{0x0021, "presentation", 0, described(T::PresentationQosPolicy)};
constexpr Member kPartitionField{0x0029, "partition", 0, described(T::PartitionQosPolicy)};
constexpr Member kTopicDataField{0x002e, "topic_data", 0, described(T::TopicDataQosPolicy)};
constexpr Member kGroupDataField{0x002d, "group_data", 0, described(T::GroupDataQosPolicy)};
// Sixteen bytes, the length of an RTPS key hash. Being optional, it may be absent from a sample.
constexpr Member kKeyHashField{0x0070, "key_hash", kOptional, octet_array(16)};
constexpr Member kTypeMaxSizeSerializedField{0x0060, "type_max_size_serialized", kOptional,
                                             kUint32};
constexpr Member kDataRepresentationField{0x0073, "data_representation", 0,
                                          described(T::DataRepresentationQosPolicy)};
// Typed by a name hash, as `type_object` is. The identifier of the enclosing structure therefore
// depends on the strings `TypeIdentifier` and `TypeObject`, not on how those types are laid out,
// and collecting adds no objects for them.
constexpr Member kTypeIdentifierField{0x0069, "type_identifier", kOptional,
                                      name_hash("TypeIdentifier")};
constexpr Member kTypeObjectField{0x0072, "type_object", kOptional, name_hash("TypeObject")};
constexpr Member kTimeBasedFilterField{0x0004, "time_based_filter", 0,
                                       described(T::TimeBasedFilterQosPolicy)};
// Together with `time_based_filter`, one of the two fields that the subscription data has and the
// publication data lacks.
constexpr Member kTypeConsistencyEnforcementField{
    0x0074, "type_consistency_enforcement", 0, described(T::TypeConsistencyEnforcementQosPolicy)};

// Members in field order, not in order of id.
constexpr Member kParticipantBuiltin[] = {kUserDataField};
// The ids begin 0x005a, 0x0005, 0x0007, 0x001d; sorting them would change the hash. Durability
// service, lifespan, ownership strength, key hash and maximum serialized size appear here and not
// in the subscription data.
constexpr Member kPublicationBuiltin[] = {kEndpointGuidField,
                                          kTopicNameField,
                                          kTypeNameField,
                                          kDurabilityField,
                                          kDurabilityServiceField,
                                          kDeadlineField,
                                          kLatencyBudgetField,
                                          kLivelinessField,
                                          kReliabilityField,
                                          kLifespanField,
                                          kUserDataField,
                                          kOwnershipField,
                                          kOwnershipStrengthField,
                                          kDestinationOrderField,
                                          kPresentationField,
                                          kPartitionField,
                                          kTopicDataField,
                                          kGroupDataField,
                                          kKeyHashField,
                                          kTypeMaxSizeSerializedField,
                                          kDataRepresentationField,
                                          kTypeIdentifierField,
                                          kTypeObjectField};
// Not simply the publication order with fields left out: `user_data` follows `destination_order`
// here but precedes `ownership` there. Since order enters the hash, aligning the two lists would
// change an identifier.
constexpr Member kSubscriptionBuiltin[] = {
    kEndpointGuidField,       kTopicNameField,
    kTypeNameField,           kDurabilityField,
    kDeadlineField,           kLatencyBudgetField,
    kLivelinessField,         kReliabilityField,
    kOwnershipField,          kDestinationOrderField,
    kUserDataField,           kTimeBasedFilterField,
    kPresentationField,       kPartitionField,
    kTopicDataField,          kGroupDataField,
    kDataRepresentationField, kTypeIdentifierField,
    kTypeObjectField,         kTypeConsistencyEnforcementField,
};

// Leaves the type flags 0 and the members empty. The description keeps only a span, so the
// literals passed in must be an array that lives as long as the table, as the namespace-scope
// arrays above do.
constexpr Description enumeration(T type, std::string_view name, std::span<const Literal> l) {
  return {type, kQosModule, name, Shape::Enum, 0, {}, l};
}
// Fixes the module, the shape and the appendable flag. A type that differs in any of these is
// written out in full in the table. The members are held as a span, with the same demand on their
// lifetime.
constexpr Description policy(T type, std::string_view name, std::span<const Member> m) {
  return {type, kQosModule, name, Shape::Struct, kAppendable, m, {}};
}

// In the order of `OwnType`.
constexpr std::array<Description, kOwnTypeCount> kDescriptions = {{
    enumeration(T::DataRepresentationId, "DataRepresentationId", kDataRepresentationId),
    policy(T::DataRepresentationQosPolicy, "DataRepresentationQosPolicy", kDataRepresentation),
    policy(T::DeadlineQosPolicy, "DeadlineQosPolicy", kDeadline),
    policy(T::DestinationOrderQosPolicy, "DestinationOrderQosPolicy", kDestinationOrder),
    enumeration(T::DestinationOrderQosPolicyKind, "DestinationOrderQosPolicyKind",
                kDestinationOrderKind),
    policy(T::DurabilityQosPolicy, "DurabilityQosPolicy", kDurability),
    enumeration(T::DurabilityQosPolicyKind, "DurabilityQosPolicyKind", kDurabilityKind),
    policy(T::DurabilityServiceQosPolicy, "DurabilityServiceQosPolicy", kDurabilityService),
    policy(T::GroupDataQosPolicy, "GroupDataQosPolicy", kOctetValue),
    {T::HistoryQosPolicyKind,
     kQosModule,
     "HistoryQosPolicyKind",
     Shape::Union,
     kAppendable,
     kHistoryKind,
     {}},
    policy(T::LatencyBudgetQosPolicy, "LatencyBudgetQosPolicy", kDurationPolicy),
    policy(T::LifespanQosPolicy, "LifespanQosPolicy", kDurationPolicy),
    policy(T::LivelinessQosPolicy, "LivelinessQosPolicy", kLiveliness),
    enumeration(T::LivelinessQosPolicyKind, "LivelinessQosPolicyKind", kLivelinessKind),
    policy(T::OwnershipQosPolicy, "OwnershipQosPolicy", kOwnership),
    enumeration(T::OwnershipQosPolicyKind, "OwnershipQosPolicyKind", kOwnershipKind),
    policy(T::OwnershipStrengthQosPolicy, "OwnershipStrengthQosPolicy", kOwnershipStrength),
    policy(T::PartitionQosPolicy, "PartitionQosPolicy", kPartition),
    enumeration(T::PresentationQosAccessScopeKind, "PresentationQosAccessScopeKind",
                kAccessScopeKind),
    policy(T::PresentationQosPolicy, "PresentationQosPolicy", kPresentation),
    policy(T::ReliabilityQosPolicy, "ReliabilityQosPolicy", kReliability),
    enumeration(T::ReliabilityQosPolicyKind, "ReliabilityQosPolicyKind", kReliabilityKind),
    policy(T::TimeBasedFilterQosPolicy, "TimeBasedFilterQosPolicy", kTimeBasedFilter),
    policy(T::TopicDataQosPolicy, "TopicDataQosPolicy", kOctetValue),
    policy(T::TypeConsistencyEnforcementQosPolicy, "TypeConsistencyEnforcementQosPolicy",
           kTypeConsistency),
    enumeration(T::TypeConsistencyKind, "TypeConsistencyKind", kTypeConsistencyKind),
    policy(T::UserDataQosPolicy, "UserDataQosPolicy", kOctetValue),
    {T::Duration, "dcps::core::time", "Duration", Shape::Struct, kAppendable, kDuration, {}},
    {T::Guid, "rtps::types::guid", "Guid", Shape::Struct, kAppendable, kGuid, {}},
    {T::EntityId, "rtps::types::entity_id", "EntityId", Shape::Struct, kAppendable, kEntityId, {}},
    {T::ParticipantMessageData,
     "rtps::builtin::data::participant_message_data",
     "ParticipantMessageData",
     Shape::Struct,
     kAppendable,
     kParticipantMessageData,
     {}},
    {T::ParticipantBuiltinTopicData,
     "common::builtin::topic::participant_builtin_topic_data",
     "ParticipantBuiltinTopicData",
     Shape::Struct,
     kMutable,
     kParticipantBuiltin,
     {}},
    {T::PublicationBuiltinTopicData,
     "common::builtin::topic::publication_builtin_topic_data",
     "PublicationBuiltinTopicData",
     Shape::Struct,
     kMutable,
     kPublicationBuiltin,
     {}},
    {T::SubscriptionBuiltinTopicData,
     "common::builtin::topic::subscription_builtin_topic_data",
     "SubscriptionBuiltinTopicData",
     Shape::Struct,
     kMutable,
     kSubscriptionBuiltin,
     {}},
}};

// Compares the `type` of each entry with its position. An entry missing at the end is noticed too:
// the array value-initialises the free place, its `type` becomes the enumerator of value 0, and
// that can't equal a position above 0.
constexpr bool in_enum_order() {
  for (std::size_t i = 0; i < kDescriptions.size(); ++i) {
    if (kDescriptions[i].type != static_cast<OwnType>(i)) {
      return false;
    }
  }
  return true;
}
// `description` finds an entry by position alone, so two swapped entries would give each type the
// other's object and identifier. This turns such a slip into a build error.
static_assert(in_enum_order(), "descriptions must follow the order of OwnType");

}  // namespace

// The enumerator's value is the index: `DataRepresentationId` has value 0 and gets the first
// entry. The index is not checked, so `type` must be a declared enumerator. The reference stays
// valid for the whole run, because the table is constant static data.
const Description& description(OwnType type) {
  return kDescriptions[static_cast<std::size_t>(type)];
}

}  // namespace zorvane::xtypes::own
