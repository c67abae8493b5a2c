#pragma once

// How both discovery threads read SPDP traffic out of a parsed message.

#include <cstdint>
#include <optional>

#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "types/guid.hpp"

namespace zorvane::rtps::task::discovery_traffic {

// Whether an entity submessage is a DATA of the SPDP builtin participant writer.
bool is_spdp_data(const messages::EntitySubmessage& submessage);

// The participant data of the receiver's message for the domain `domain_id`; nothing when the
// message carries no DATA of the SPDP writer.
std::optional<builtin::data::SpdpReceived> decode_spdp_data(
    const messages::MessageReceiver& receiver, std::uint32_t domain_id);

// The participant a received SPDP DATA says farewell to, or nothing for an announcement. A
// farewell has a 4-byte PID_STATUS_INFO whose last byte has the disposed or the unregistered
// bit; it names the participant by a 16-byte PID_KEY_HASH, else by the data's own GUID.
std::optional<types::Guid> terminated_participant(const builtin::data::SpdpReceived& received);

}  // namespace zorvane::rtps::task::discovery_traffic
