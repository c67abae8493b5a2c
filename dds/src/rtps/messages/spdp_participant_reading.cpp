/*
 * Reads a participant record out of a received SPDP message. `from_message` starts from a record
 * of assumed values and applies the payload of each DATA sent by the SPDP writer. A payload that
 * parses as PL_CDR is applied parameter by parameter; one that does not goes to the legacy parser,
 * from which only metatraffic unicast locators are taken. Parse failures are logged and leave the
 * record as far as it was filled, so a non-null message still gives a result.
 */
#include <algorithm>
#include <string_view>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/wire_duration.hpp"
#include "common/log.hpp"
#include "rtps/builtin/data/legacy_participant_data.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/rtps_message.hpp"

namespace zorvane::rtps::builtin::data {

namespace {

namespace pl = zorvane::builtin::parameter_list;
using K = pl::ParameterValueKind;
using P = pl::ParameterId;
using pl::pid;

// Received participant data is read on the receive road, so it logs there.
constexpr std::string_view kTarget = "zorvane::rtps::messages::message_receiver";

// The locator parameters share one value kind, so only the parameter id tells which list a locator
// belongs to. Null for any other id, and the caller then drops the locator.
std::vector<types::Locator>* locator_list_of(SpdpDiscoveredParticipantData& data,
                                             std::uint16_t id) {
  switch (static_cast<P>(id)) {
    case P::PID_DEFAULT_UNICAST_LOCATOR:
      return &data.default_unicast_locator_list;
    case P::PID_METATRAFFIC_UNICAST_LOCATOR:
      return &data.metatraffic_unicast_locator_list;
    case P::PID_METATRAFFIC_MULTICAST_LOCATOR:
      return &data.metatraffic_multicast_locator_list;
    case P::PID_DEFAULT_MULTICAST_LOCATOR:
      return &data.default_multicast_locator_list;
    default:
      return nullptr;
  }
}

// The size is a hint from a peer that says it is one of ours (the list reader decodes it only
// when the list's vendor id is ours too); a small one is ignored and a huge one must not size
// anything beyond reason.
void apply_receive_buffer_size(SpdpDiscoveredParticipantData& data, const pl::Parameter& p,
                               bool own_vendor) {
  // Cleared before the checks, so a later parameter that is refused also removes a size accepted
  // earlier.
  data.receive_buffer_size.reset();
  const std::uint32_t* size = p.value.get_if<K::ReceiveBufferSize>();
  // The lower bound itself is refused: `kMinAnnouncedReceiveBufferSize` is ignored, one more is
  // kept, and anything above `kMaxReceiveBufferSize` is stored as that maximum.
  if (!own_vendor || size == nullptr || *size <= kMinAnnouncedReceiveBufferSize) return;
  data.receive_buffer_size = std::min(*size, kMaxReceiveBufferSize);
}

// Single values are overwritten, so the last of several parameters of a kind wins, while locators
// are appended, duplicates included. Kinds without a case are ignored, apart from the receive
// buffer size.
void apply_parameter(SpdpDiscoveredParticipantData& data, const pl::Parameter& p, bool own_vendor) {
  const auto& v = p.value;
  switch (v.kind()) {
    case K::ProtocolVersion:
      data.protocol_version = v.get<K::ProtocolVersion>();
      return;
    case K::VendorId:
      data.vendor_id = v.get<K::VendorId>();
      return;
    case K::DomainId:
      data.domain_id = v.get<K::DomainId>();
      return;
    case K::ParticipantGuid:
      data.guid = v.get<K::ParticipantGuid>();
      return;
    case K::ParticipantLeaseDuration:
      data.lease_duration = pl::duration_from_wire(v.get<K::ParticipantLeaseDuration>());
      return;
    case K::BuiltinEndpointSet:
      data.available_builtin_endpoints = v.get<K::BuiltinEndpointSet>();
      return;
    case K::EntityName:
      data.entity_name = v.get<K::EntityName>();
      return;
    case K::UserData: {
      // The bytes borrow from the received payload; the record keeps its own copy.
      const auto bytes = v.get<K::UserData>().bytes;
      data.user_data.assign(bytes.begin(), bytes.end());
      return;
    }
    case K::Locator:
      if (auto* list = locator_list_of(data, p.pid)) list->push_back(v.get<K::Locator>());
      return;
    default:
      // Matched by id and not by kind, so a size the list reader left undecoded also gets there
      // and clears the field.
      if (p.pid == pid(P::PID_RECEIVE_BUFFER_SIZE)) apply_receive_buffer_size(data, p, own_vendor);
      return;
  }
}

// An earlier version of this system announced its metatraffic unicast locators alone, in a
// list without padding.
void apply_legacy_payload(SpdpDiscoveredParticipantData& data,
                          std::span<const std::uint8_t> payload) {
  // A list that does not parse adds nothing to the record.
  auto list = parse_legacy_participant_data(payload);
  if (!list) {
    ZORVANE_LOG_WARN(kTarget, "Failed to deserialize submessage participant data: {}",
                     list.error().message());
    return;
  }
  for (const auto& parameter : list->view()) {
    if (parameter.parameter_id != pid(P::PID_METATRAFFIC_UNICAST_LOCATOR)) continue;
    std::span<const std::uint8_t> value = parameter.value.view();
    auto locator = types::read_legacy_locator(value);
    if (!locator) {
      ZORVANE_LOG_WARN(kTarget, "Failed to deserialize metatraffic unicast locator: {}",
                       locator.error().to_string());
      // One unreadable locator is skipped and the rest of the list is still read.
      continue;
    }
    data.metatraffic_unicast_locator_list.push_back(*locator);
  }
}

void apply_payload(SpdpDiscoveredParticipantData& data, std::span<const std::uint8_t> payload,
                   bool own_vendor) {
  // Nothing is applied until the whole payload has parsed, so the legacy parser never starts on a
  // record half filled from the same payload.
  auto parameters = pl::parse_pl_cdr_payload(payload);
  if (!parameters) {
    ZORVANE_LOG_WARN(kTarget, "Failed to parse discovery data with pl_cdr: {}",
                     parameters.error().text());
    ZORVANE_LOG_WARN(kTarget, "Falling back to legacy parser");
    apply_legacy_payload(data, payload);
    return;
  }
  for (const auto& p : *parameters) apply_parameter(data, p, own_vendor);
}

}  // namespace

std::optional<SpdpReceived> SpdpDiscoveredParticipantData::from_message(
    const messages::RtpsMessage* message, std::uint32_t domain_id) {
  if (message == nullptr) return std::nullopt;
  // The caller's domain and the GUID prefix from the message header stand unless the payload
  // carries parameters that replace them.
  SpdpReceived out{SpdpDiscoveredParticipantData(domain_id, message->guid_prefix,
                                                 kAssumedRemoteBuiltinEndpoints),
                   std::nullopt};
  // Taken from the message header, not from the vendor id parameter in the payload, which may come
  // later in the list or be absent.
  const bool own_vendor = message->vendor_id == types::kVendorId;
  // The loop does not stop at the first match: with two matching DATA submessages the second one's
  // inline QoS replaces the first's, even when it has none, and the locators of both add up. With
  // no match the record keeps its starting values.
  for (const auto& submessage : message->submessages.view()) {
    const auto* data = submessage.get_if<messages::submessages::Data>();
    if (data == nullptr || data->writer_id != kSpdpWriterId) continue;
    out.inline_qos = data->inline_qos;
    apply_payload(out.data, data->serialized_payload.view(), own_vendor);
  }
  return out;
}

}  // namespace zorvane::rtps::builtin::data
