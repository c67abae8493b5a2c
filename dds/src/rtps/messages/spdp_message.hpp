#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "builtin/parameter_list/inline_qos.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/rtps_error.hpp"
#include "types/guid.hpp"
#include "types/sequence_number.hpp"

namespace zorvane::rtps::messages {

// What an SPDP message is made from: the local participant's GUID, its domain, its shared
// participant record (never null) and the writer sequence number the SPDP writer gives it.
struct SpdpParticipantView {
  types::Guid guid;
  std::uint32_t domain_id = 0;
  std::shared_ptr<const builtin::data::SpdpDiscoveredParticipantData> data;
  types::SequenceNumber writer_sn{0, 1};
};

// The participant's SPDP message: header, INFO_TS with the current time, and one DATA from the
// SPDP announcer to the SPDP detector with the view's writerSN. Without inline QoS it is the
// announcement, whose payload is the participant's parameter list (version, vendor, domain,
// GUID, lease, builtin endpoints, name, metatraffic then default unicast locators, user data
// when there is any, receive buffer size when known). The inline QoS goes out as given; when it
// says disposed the DATA carries no payload. A list that cannot be encoded is logged and replaced
// by its first six parameters; fails with SerializationError only when that fails too.
RtpsResult<RtpsMessage> create_spdp_message(
    const SpdpParticipantView& participant,
    const std::optional<zorvane::builtin::parameter_list::InlineQos>& inline_qos);

// The inline QoS of the farewell: PID_KEY_HASH with the participant's GUID and PID_STATUS_INFO
// disposed and unregistered.
zorvane::builtin::parameter_list::InlineQos spdp_farewell_inline_qos(
    const types::Guid& participant);

}  // namespace zorvane::rtps::messages
