#pragma once

#include "rtps/rtps_error.hpp"

namespace zorvane::rtps::entities::participant {
class RtpsParticipant;
}
namespace zorvane::rtps::transport {
class TransportPlugin;
}

namespace zorvane::rtps::dcps_bridge {

// Starts the participant's user-traffic listening thread over the user unicast listener taken
// from `transport`, handing what it receives to the participant's user logic, and keeps the
// thread in the user logic's slot (an earlier one there is stopped) and its wake-up event in
// the logic's cell, for the shut-down. Without a user logic of `rtps/logic` it logs
// "user_logic is not set" and starts nothing; without a user unicast listener it starts
// nothing. 302 "Participant already dropped" (the listener released) when the logic's
// participant is gone.
RtpsResult<void> start_user_traffic(entities::participant::RtpsParticipant& participant,
                                    transport::TransportPlugin& transport);

// Wakes the user-traffic thread through the user logic's cell and joins it; the slot is empty
// afterwards. Nothing without a user logic or a thread.
void stop_user_traffic(entities::participant::RtpsParticipant& participant);

}  // namespace zorvane::rtps::dcps_bridge
