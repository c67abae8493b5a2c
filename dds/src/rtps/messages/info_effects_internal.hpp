#pragma once

#include <cstdint>
#include <span>

#include "common/ip_address.hpp"
#include "rtps/messages/receiver_state.hpp"
#include "rtps/messages/submessage.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::messages {

// The state after one INFO submessage (`flags` from its header) applied to `state`. `own` is
// the local participant's prefix, which an all-zero INFO_DST stands for.
void apply_info_submessage(ReceiverState& state, const SubmessageBody& info, std::uint8_t flags,
                           const types::GuidPrefix& own);

// INFO_TS and INFO_DST, the INFO kinds of the steady road, applied from their bodies where
// they stand: the same state, and the same bodies refused (false), as reading their records
// first and applying those.
bool apply_info_in_place(ReceiverState& state, const submessages::SubmessageHeader& header,
                         std::span<const std::uint8_t> body, const types::GuidPrefix& own);

// The state before any INFO submessage: reply to the sender's address (port 0), no source,
// `own` as destination, no time.
ReceiverState initial_receiver_state(const types::GuidPrefix& own,
                                     const common::SocketAddress& source);

}  // namespace zorvane::rtps::messages
