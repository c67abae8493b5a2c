/*
 * Builds the parameter lists that announce a participant, and the list that carries a
 * participant's user data. Both announcement serializers begin with spdp_head, so the full and
 * minimal forms share the same first six parameters. The full form then appends what the caller
 * supplied, and serialize_parameters encodes the result. participant_data_parameter_list fills a
 * BuiltinParameters record instead and lets the record produce its own list.
 */
#include "builtin/parameter_list/spdp_parameter_list.hpp"
#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "types/protocol_version.hpp"

namespace zorvane::builtin::parameter_list {

namespace {

using K = ParameterValueKind;
using P = ParameterId;

// Kind fixes the payload type at compile time, which lets callers pass a braced list. Nothing ties
// the id to Kind, so the caller must pair them correctly.
template <K Kind>
void push(std::vector<Parameter>& list, P id, ParameterValue::Payload<Kind> payload) {
  list.push_back({pid(id), ParameterValue::make<Kind>(std::move(payload))});
}

std::vector<Parameter> spdp_head(std::uint32_t domain_id, const types::Guid& guid,
                                 const types::VendorId& vendor_id) {
  std::vector<Parameter> list;
  // Six entries go in here, leaving room for ten more before the vector has to reallocate.
  list.reserve(16);
  push<K::ProtocolVersion>(list, P::PID_PROTOCOL_VERSION, types::kProtocolVersion);
  push<K::VendorId>(list, P::PID_VENDORID, vendor_id);
  push<K::DomainId>(list, P::PID_DOMAIN_ID, domain_id);
  push<K::ParticipantGuid>(list, P::PID_PARTICIPANT_GUID, guid);
  // The second member is the fraction of a second, so zero makes this a whole number of seconds.
  push<K::ParticipantLeaseDuration>(list, P::PID_PARTICIPANT_LEASE_DURATION,
                                    {kSpdpLeaseSeconds, 0});
  push<K::BuiltinEndpointSet>(list, P::PID_BUILTIN_ENDPOINT_SET, kSpdpBuiltinEndpointSet);
  return list;
}

}  // namespace

serialize::SerializeResult<std::vector<std::uint8_t>> serialize_spdp_parameter_list(
    std::uint32_t domain_id, const types::Guid& participant_guid, const types::VendorId& vendor_id,
    const std::optional<std::string>& entity_name, std::span<const AnnouncedLocator> locators,
    std::span<const std::uint8_t> user_data, std::optional<std::uint32_t> receive_buffer_size) {
  std::vector<Parameter> list = spdp_head(domain_id, participant_guid, vendor_id);
  if (entity_name) push<K::EntityName>(list, P::PID_ENTITY_NAME, *entity_name);
  // The pair already holds a raw 16-bit id, so the entry bypasses push, which takes a ParameterId.
  // The id is written as given, without a check that it names a locator.
  for (const auto& [id, locator] : locators) {
    list.push_back({id, ParameterValue::make<K::Locator>(locator)});
  }
  if (!user_data.empty()) push<K::UserData>(list, P::PID_USER_DATA, ByteView{user_data});
  if (receive_buffer_size) {
    push<K::ReceiveBufferSize>(list, P::PID_RECEIVE_BUFFER_SIZE, *receive_buffer_size);
  }
  // True selects little-endian, the same flag the minimal form takes from its caller.
  return serialize_parameters(std::move(list), true);
}

serialize::SerializeResult<std::vector<std::uint8_t>> serialize_minimal_spdp_parameter_list(
    std::uint32_t domain_id, const types::Guid& participant_guid, const types::VendorId& vendor_id,
    bool little_endian) {
  return serialize_parameters(spdp_head(domain_id, participant_guid, vendor_id), little_endian);
}

SharedBytes participant_data_parameter_list(
    const BuiltinTopicKey& key, const infrastructure::qos::UserDataQosPolicy& user_data) {
  BuiltinParameters record;
  record.user_data = user_data.value;
  record.participant_key = key;
  return record.to_parameter_list();
}

}  // namespace zorvane::builtin::parameter_list
