#pragma once

#include <cstdint>

#include "rtps/transport/io_error.hpp"
#include "rtps/transport/udp/udp_listener.hpp"

namespace zorvane::rtps::transport::udp {

// The last participant id the port search tries by default.
inline constexpr std::uint32_t kLastParticipantId = 119;

// The two unicast listeners of a participant and the id whose ports they hold.
struct UnicastListeners {
  std::uint32_t participant_id = 0;
  UDPListener metatraffic;
  UDPListener user;
};

// The first participant id from `first_id` to `last_id` (at least `first_id`) whose
// metatraffic and user unicast ports both bind. A port in use moves on to the next id; the
// search also ends once the ports stop changing (env bases saturated at 65535). Fails with
// `AddrInUse` naming the ids and ports tried, or at once with any other socket error (no
// descriptors, no permission, no memory).
IoResult<UnicastListeners> bind_unicast_listeners(std::uint32_t domain_id, std::uint32_t first_id,
                                                  std::uint32_t last_id = kLastParticipantId);

}  // namespace zorvane::rtps::transport::udp
