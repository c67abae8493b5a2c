#pragma once

#include "rtps/messages/receiver_state.hpp"
#include "rtps/messages/submessage.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::messages {

// The state after one INFO submessage (`flags` from its header) applied to `state`. `own` is
// the local participant's prefix, which an all-zero INFO_DST stands for.
void apply_info_submessage(ReceiverState& state, const SubmessageBody& info, std::uint8_t flags,
                           const types::GuidPrefix& own);

}  // namespace zorvane::rtps::messages
