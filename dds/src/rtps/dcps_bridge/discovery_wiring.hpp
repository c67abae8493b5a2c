#pragma once

#include <memory>
#include <optional>

#include "rtps/rtps_error.hpp"
#include "rtps/transport/transport_listener.hpp"

namespace zorvane::rtps::logic {
class SedpLogic;
}

namespace zorvane::rtps::dcps_bridge {

// Starts the participant's discovery listening threads over the listeners taken from its
// transport, handing what they receive to the participant's SPDP and SEDP logic, and keeps the
// threads in the SEDP logic's slots and their wake-up events in its cells, for the shut-down.
// 302 "Participant already dropped" (nothing started, the listeners released) when the logic's
// participant is gone. A stream listener gets the stream listening thread, in the unicast
// slot and cell; a discovery unicast listener given with it is released.
RtpsResult<void> start_listening(logic::SedpLogic& sedp,
                                 std::optional<transport::TransportListener> multicast,
                                 std::optional<transport::TransportListener> unicast,
                                 std::optional<transport::TransportListener> stream);

// Wakes the discovery threads through the SEDP logic's cells, then joins them, the unicast one
// first; both slots are empty afterwards.
void stop_listening(logic::SedpLogic& sedp);

}  // namespace zorvane::rtps::dcps_bridge
