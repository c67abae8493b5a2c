#pragma once

// The discovery threads' use of the shared listening loop: only the UDP form is a discovery
// listener.

#include "rtps/rtps_error.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/listening/listening_loop.hpp"
#include "rtps/transport/transport_listener.hpp"

namespace zorvane::rtps::task::discovery_traffic {

using transport::listening::ListeningLoop;

// A stop flag that cannot be read is not set.
inline bool stop_flag_set(const RtpsResult<bool>& flag) { return flag && *flag; }

// Runs `loop` over the UDP socket of `listener`; the other forms are fatal faults. The listener
// is released when the loop ends.
transport::IoResult<void> run_discovery_loop(transport::TransportListener listener,
                                             const ListeningLoop& loop);

}  // namespace zorvane::rtps::task::discovery_traffic
