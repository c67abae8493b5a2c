/*
 * Writes a BuiltinParameters record as a parameter list, the reverse of apply_parameter.
 * to_parameter_list feeds the fields one by one to a ListBuilder, which drops the absent ones and
 * gathers the rest as tagged values, and the gathered list is then serialized in one go. The order
 * of the calls is the order of the parameters in the output. Type identity needs more than one
 * field and is settled near the end.
 */
#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/wire_duration.hpp"
#include "common/log.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

namespace qos = infrastructure::qos;
using K = ParameterValueKind;
using P = ParameterId;

constexpr std::string_view kLogTarget = "zorvane::serialize::pl_cdr::pl_cdr_serialize";

// Collects the parameters of the present fields in order.
class ListBuilder {
 public:
  // An absent field writes no parameter at all, so the reader leaves its own field absent too.
  template <K Kind, class Field>
  void add(P id, const std::optional<Field>& field) {
    if (field) push<Kind>(id, *field);
  }
  template <K Kind>
  void add_duration(P id, const std::optional<infrastructure::Duration>& field) {
    if (field) push<Kind>(id, duration_to_wire(*field));
  }
  // Undoes take_u32_as_i32: a negative number travels as its unsigned bit pattern.
  template <K Kind>
  void add_i32(P id, const std::optional<std::int32_t>& field) {
    if (field) push<Kind>(id, static_cast<std::uint32_t>(*field));
  }
  // The kind fixes the payload type at compile time, so a field of the wrong type does not build.
  // It is called directly where a parameter repeats or its value has to be made first.
  template <K Kind>
  void push(P id, ParameterValue::Payload<Kind> payload) {
    list_.push_back({pid(id), ParameterValue::make<Kind>(std::move(payload))});
  }
  std::vector<Parameter>& list() { return list_; }

 private:
  std::vector<Parameter> list_;
};

// The type information announced for an endpoint known only by its identifier.
xtypes::TypeInformation information_from_identifier(const xtypes::TypeIdentifier& id) {
  // Both slots start out empty and at most one is filled. An identifier that is neither a complete
  // nor a minimal hash fits in none, which later makes the legacy parameter necessary.
  xtypes::TypeInformation info;
  if (id.kind() == xtypes::TypeIdentifier::Kind::CompleteTypeId) {
    info.complete.typeid_with_size.type_id = id;
  } else if (id.kind() == xtypes::TypeIdentifier::Kind::MinimalTypeId) {
    info.minimal.typeid_with_size.type_id = id;
  }
  return info;
}

}  // namespace

SharedBytes BuiltinParameters::to_parameter_list() const {
  ListBuilder b;
  b.add<K::EndpointGuid>(P::PID_ENDPOINT_GUID, endpoint_guid);
  b.add<K::ParticipantGuid>(P::PID_PARTICIPANT_GUID, participant_guid);
  b.add<K::TopicName>(P::PID_TOPIC_NAME, topic_name);
  b.add<K::TypeName>(P::PID_TYPE_NAME, type_name);
  b.add<K::Durability>(P::PID_DURABILITY, durability);
  b.add<K::DurabilityService>(P::PID_DURABILITY_SERVICE, durability_service);
  b.add_duration<K::Deadline>(P::PID_DEADLINE, deadline);
  b.add_duration<K::LatencyBudget>(P::PID_LATENCY_BUDGET, latency_budget);
  b.add<K::Liveliness>(P::PID_LIVELINESS, liveliness);
  b.add<K::Reliability>(P::PID_RELIABILITY, reliability);
  b.add_duration<K::Lifespan>(P::PID_LIFESPAN, lifespan);
  b.add<K::UserDataOwned>(P::PID_USER_DATA, user_data);
  b.add<K::Ownership>(P::PID_OWNERSHIP, ownership);
  b.add_i32<K::OwnershipStrength>(P::PID_OWNERSHIP_STRENGTH, ownership_strength);
  b.add<K::DestinationOrder>(P::PID_DESTINATION_ORDER, destination_order);
  b.add<K::Presentation>(P::PID_PRESENTATION, presentation);
  b.add<K::Partition>(P::PID_PARTITION, partition);
  // These values are views into the record's own vectors, not copies. The list must therefore be
  // serialized while the record is unchanged, as happens before this method returns.
  if (topic_data) b.push<K::TopicData>(P::PID_TOPIC_DATA, ByteView{*topic_data});
  if (group_data) b.push<K::GroupData>(P::PID_GROUP_DATA, ByteView{*group_data});
  b.add_duration<K::TimeBasedFilter>(P::PID_TIME_BASED_FILTER, time_based_filter);
  b.add<K::HistoryQosPolicy>(P::PID_HISTORY, history);
  b.add<K::ResourceLimits>(P::PID_RESOURCE_LIMITS, resource_limits);
  b.add_i32<K::TransportPriority>(P::PID_TRANSPORT_PRIORITY, transport_priority);
  b.add<K::KeyHash>(P::PID_KEY_HASH, key_hash);
  b.add<K::MaxSerializedSize>(P::PID_TYPE_MAX_SIZE_SERIALIZED, max_serialized_size);
  // One parameter is written per locator, in list order, matching append_locator; an empty list
  // writes nothing.
  for (const auto& l : unicast_locator_list) b.push<K::Locator>(P::PID_UNICAST_LOCATOR, l);
  for (const auto& l : multicast_locator_list) b.push<K::Locator>(P::PID_MULTICAST_LOCATOR, l);
  if (representation) {
    // Works on a copy because the method is const. A list that is present but empty is sent with
    // the single entry XcdrDataRepresentation, whereas an absent one sends no parameter.
    auto ids = *representation;
    if (ids.empty()) ids.push_back(qos::DataRepresentationId::XcdrDataRepresentation);
    b.push<K::DataRepresentation>(P::PID_DATA_REPRESENTATION, std::move(ids));
  }
  // The identifier decides whether any type parameter is sent: without it, type_information is not
  // written either.
  if (type_identifier) {
    auto info =
        type_information ? *type_information : information_from_identifier(*type_identifier);
    // A hash goes in the type information only: a peer that reads the legacy identifier
    // compares it with a hash of its own making, which for the same type may differ, and then
    // refuses the match. Other identifiers, and a hash the information does not hold, have no
    // other place.
    const bool carried = info.complete.typeid_with_size.type_id == *type_identifier ||
                         info.minimal.typeid_with_size.type_id == *type_identifier;
    // The move empties info, so carried has to be worked out before this line.
    b.push<K::TypeInformation>(P::PID_TYPE_INFORMATION, std::move(info));
    // A complete hash found in info is sent once, inside the information. The same hash missing
    // from a given type_information is sent in both parameters, and so is an identifier that is
    // not a hash.
    if (!type_identifier->is_hashed() || !carried) {
      b.push<K::TypeIdentifierV1>(P::PID_TYPE_IDENTIFIER_V1, *type_identifier);
    }
  }
  b.add<K::TypeConsistencyEnforcement>(P::PID_TYPE_CONSISTENCY_ENFORCEMENT, type_consistency);

  auto bytes = serialize_parameter_list(false, b.list());
  if (!bytes) {
    ZORVANE_LOG_ERROR(kLogTarget, "Serialization error: {}", bytes.error().text());
    // Failure is only logged. The caller gets a non-null pointer to an empty vector and can tell
    // the failure by its emptiness.
    return std::make_shared<const std::vector<std::uint8_t>>();
  }
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes));
}

}  // namespace zorvane::builtin::parameter_list
