#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "builtin/parameter_list/parameter_list.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/spdp_message.hpp"

namespace zorvane::rtps::spdp_testing {

using builtin::data::SpdpDiscoveredParticipantData;
using messages::RtpsMessage;
using messages::submessages::Data;

inline const types::GuidPrefix kPrefix{
    {0x01, 0xf0, 0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xa0}};
inline const types::Guid kParticipantGuid{kPrefix, builtin::data::kParticipantEntityId};

inline types::Locator udp(std::uint8_t last_octet, std::uint32_t port) {
  return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {192, 168, 1, last_octet}, port);
}

// The local record as the participant builds it: two metatraffic and one default unicast
// locator, no name, no receive buffer size.
inline SpdpDiscoveredParticipantData local_record(std::uint32_t domain_id = 3) {
  SpdpDiscoveredParticipantData data(domain_id, kPrefix, builtin::data::kLocalBuiltinEndpoints);
  data.metatraffic_unicast_locator_list = {udp(5, 7410), udp(6, 7410)};
  data.default_unicast_locator_list = {udp(5, 7411)};
  return data;
}

inline messages::SpdpParticipantView view_of(const SpdpDiscoveredParticipantData& data) {
  return {data.guid, data.domain_id, std::make_shared<const SpdpDiscoveredParticipantData>(data)};
}

// The message's only DATA.
inline const Data& data_of(const RtpsMessage& message) {
  for (const auto& s : message.submessages.view()) {
    if (const auto* data = s.get_if<Data>()) return *data;
  }
  static const Data none;
  return none;
}

// Writes the message and parses it back, as a receiving participant would.
inline std::shared_ptr<const RtpsMessage> over_the_wire(const RtpsMessage& message) {
  auto bytes = message.write_to_vec();
  if (!bytes) return nullptr;
  messages::MessageReceiver receiver(types::GuidPrefix{},
                                     common::SocketAddressV4{{127, 0, 0, 1}, 7400});
  auto parsed = messages::parse_rtps_message(receiver, serialize::SharedBytes(std::move(*bytes)));
  return parsed ? *parsed : nullptr;
}

// The ids of a payload's parameters in order, the sentinel included.
inline std::vector<std::uint16_t> parameter_ids(const serialize::SharedBytes& payload) {
  std::vector<std::uint16_t> ids;
  auto list = zorvane::builtin::parameter_list::parse_pl_cdr_payload(payload.view());
  if (!list) return ids;
  for (const auto& p : *list) ids.push_back(p.pid);
  return ids;
}

}  // namespace zorvane::rtps::spdp_testing
