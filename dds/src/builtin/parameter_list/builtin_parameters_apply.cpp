/*
 * Turns a received parameter list into a BuiltinParameters record. from_parameter_list picks the
 * parser by the first bytes, then passes the parsed parameters in list order to apply_parameter,
 * which switches on the id and lets a small helper fill the matching field. A helper writes only
 * if the value holds the kind it expects, so a parameter of another kind leaves the field as it
 * was. Order matters for repeats: a later plain value replaces an earlier one, locators
 * accumulate, and the type identifier follows its own precedence.
 */
#include <algorithm>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/wire_duration.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

using K = ParameterValueKind;
using P = ParameterId;
using Bytes = std::span<const std::uint8_t>;

// An identifier of kind None counts as not given, so neither type parameter may put one into
// type_identifier.
bool is_none(const xtypes::TypeIdentifier& id) {
  return id.kind() == xtypes::TypeIdentifier::Kind::None;
}

// The caller names the kind and the field type is deduced. A null from get_if means the value
// holds another kind, for example raw Unknown bytes, and an earlier value then stays in place.
template <K Kind, class Field>
void take(const Parameter& parameter, std::optional<Field>& field) {
  if (const auto* payload = parameter.value.get_if<Kind>()) field = *payload;
}

// The payload is only a view, so the bytes are copied into a vector the record owns. An empty view
// still makes the field present, with an empty vector, which differs from an absent parameter.
template <K Kind>
void take_bytes(const Parameter& parameter, std::optional<std::vector<std::uint8_t>>& field) {
  if (const auto* view = parameter.value.get_if<Kind>()) {
    field.emplace(view->bytes.begin(), view->bytes.end());
  }
}

// The payload is in wire form, so it can't go through take; duration_to_wire reverses this
// conversion when the record is written.
template <K Kind>
void take_duration(const Parameter& parameter, std::optional<infrastructure::Duration>& field) {
  if (const auto* wire = parameter.value.get_if<Kind>()) field = duration_from_wire(*wire);
}

// The cast keeps the bit pattern: a wire value of 0xffffffff becomes -1, and add_i32 on the
// writing side turns -1 back into 0xffffffff.
template <K Kind>
void take_u32_as_i32(const Parameter& parameter, std::optional<std::int32_t>& field) {
  if (const auto* v = parameter.value.get_if<Kind>()) field = static_cast<std::int32_t>(*v);
}

// Sets the GUID and the key derived from it in one step, so the two always come from the same
// parameter.
template <K Kind>
void take_guid(const Parameter& parameter, std::optional<types::Guid>& guid,
               std::optional<BuiltinTopicKey>& key) {
  if (const auto* g = parameter.value.get_if<Kind>()) {
    guid = *g;
    key = BuiltinTopicKey::from_guid(*g);
  }
}

// The list reader keeps a key hash raw; one of 16 bytes is taken as it stands.
void take_key_hash(const Parameter& parameter, std::optional<KeyHash>& key_hash) {
  if (const auto* hash = parameter.value.get_if<K::KeyHash>()) {
    key_hash = *hash;
  } else if (const auto* raw = parameter.value.get_if<K::Unknown>();
             raw != nullptr && raw->bytes.size() == KeyHash{}.size()) {
    // The optional must hold an array before key_hash->begin() may be used. The size test above
    // makes the copy fill that array exactly; raw values of any other length are ignored.
    key_hash.emplace();
    std::copy(raw->bytes.begin(), raw->bytes.end(), key_hash->begin());
  }
}

// Each locator is a parameter of its own, so repeats are added in arrival order instead of
// replacing one another.
void append_locator(const Parameter& parameter, std::vector<types::Locator>& list) {
  if (const auto* l = parameter.value.get_if<K::Locator>()) list.push_back(*l);
}

// Recognises the encapsulation ids 00 02 (big-endian parameter list) and 00 03 (little-endian).
// The size test comes first, so shorter input is never indexed and counts as having no header.
bool starts_with_pl_cdr_header(Bytes bytes) {
  return bytes.size() >= 4 && bytes[0] == 0x00 && (bytes[1] == 0x02 || bytes[1] == 0x03);
}

}  // namespace

serialize::SerializeResult<BuiltinParameters> BuiltinParameters::from_parameter_list(Bytes bytes) {
  // A big-endian peer's payload must be read in its own order, so the header decides.
  auto list = starts_with_pl_cdr_header(bytes) ? parse_pl_cdr_payload(bytes)
                                               : parse_parameter_list(false, bytes);
  // A list that fails to parse gives the error alone, never a partly filled record.
  if (!list) return tl::unexpected(std::move(list.error()));
  BuiltinParameters record;
  for (const Parameter& parameter : *list) record.apply_parameter(parameter);
  return record;
}

void BuiltinParameters::apply_parameter(const Parameter& parameter) {
  // A raw id may match no enumerator here; it then reaches the default and is skipped, so
  // parameters this record has no field for do not fail the read.
  switch (static_cast<P>(parameter.pid)) {
    case P::PID_UNICAST_LOCATOR:
      return append_locator(parameter, unicast_locator_list);
    case P::PID_MULTICAST_LOCATOR:
      return append_locator(parameter, multicast_locator_list);
    case P::PID_TOPIC_NAME:
      return take<K::TopicName>(parameter, topic_name);
    case P::PID_TYPE_NAME:
      return take<K::TypeName>(parameter, type_name);
    case P::PID_USER_DATA:
      return take_bytes<K::UserData>(parameter, user_data);
    case P::PID_TOPIC_DATA:
      return take_bytes<K::TopicData>(parameter, topic_data);
    case P::PID_GROUP_DATA:
      return take_bytes<K::GroupData>(parameter, group_data);
    case P::PID_PARTITION:
      return take<K::Partition>(parameter, partition);
    case P::PID_DURABILITY:
      return take<K::Durability>(parameter, durability);
    case P::PID_DURABILITY_SERVICE:
      return take<K::DurabilityService>(parameter, durability_service);
    case P::PID_OWNERSHIP:
      return take<K::Ownership>(parameter, ownership);
    case P::PID_PRESENTATION:
      return take<K::Presentation>(parameter, presentation);
    case P::PID_DESTINATION_ORDER:
      return take<K::DestinationOrder>(parameter, destination_order);
    case P::PID_RELIABILITY:
      return take<K::Reliability>(parameter, reliability);
    case P::PID_LIVELINESS:
      return take<K::Liveliness>(parameter, liveliness);
    case P::PID_DEADLINE:
      return take_duration<K::Deadline>(parameter, deadline);
    case P::PID_LATENCY_BUDGET:
      return take_duration<K::LatencyBudget>(parameter, latency_budget);
    case P::PID_LIFESPAN:
      return take_duration<K::Lifespan>(parameter, lifespan);
    case P::PID_TIME_BASED_FILTER:
      return take_duration<K::TimeBasedFilter>(parameter, time_based_filter);
    case P::PID_HISTORY:
      return take<K::HistoryQosPolicy>(parameter, history);
    case P::PID_RESOURCE_LIMITS:
      return take<K::ResourceLimits>(parameter, resource_limits);
    case P::PID_OWNERSHIP_STRENGTH:
      return take_u32_as_i32<K::OwnershipStrength>(parameter, ownership_strength);
    case P::PID_TRANSPORT_PRIORITY:
      return take_u32_as_i32<K::TransportPriority>(parameter, transport_priority);
    case P::PID_TYPE_MAX_SIZE_SERIALIZED:
      return take<K::MaxSerializedSize>(parameter, max_serialized_size);
    case P::PID_PARTICIPANT_GUID:
      return take_guid<K::ParticipantGuid>(parameter, participant_guid, participant_key);
    case P::PID_ENDPOINT_GUID:
      return take_guid<K::EndpointGuid>(parameter, endpoint_guid, key);
    case P::PID_KEY_HASH:
      return take_key_hash(parameter, key_hash);
    case P::PID_TYPE_OBJECT_V1:
      return take<K::TypeObject>(parameter, type_object);
    case P::PID_DATA_REPRESENTATION:
      return take<K::DataRepresentation>(parameter, representation);
    case P::PID_TYPE_CONSISTENCY_ENFORCEMENT:
      return take<K::TypeConsistencyEnforcement>(parameter, type_consistency);
    case P::PID_TYPE_IDENTIFIER_V1:
      // The first usable legacy identifier counts, and never over type information.
      if (const auto* id = parameter.value.get_if<K::TypeIdentifierV1>()) {
        // With legacy identifiers None, A and B in that order, None is passed over, A is stored
        // and B is ignored.
        if (!type_identifier && !is_none(*id)) type_identifier = *id;
      }
      return;
    case P::PID_TYPE_INFORMATION:
      if (const auto* info = parameter.value.get_if<K::TypeInformation>()) {
        type_information = *info;
        const auto& complete = info->complete.typeid_with_size.type_id;
        const auto& minimal = info->minimal.typeid_with_size.type_id;
        // The complete identifier is preferred to the minimal one. Assignment is unconditional, so
        // it replaces a legacy identifier seen earlier; together with the test in the legacy case
        // this gives the same result whichever parameter comes first. If both are None, a legacy
        // identifier still counts.
        if (!is_none(complete)) {
          type_identifier = complete;
        } else if (!is_none(minimal)) {
          type_identifier = minimal;
        }
      }
      return;
    default:
      return;
  }
}

}  // namespace zorvane::builtin::parameter_list
