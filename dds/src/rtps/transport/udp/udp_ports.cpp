/*
 * Derives a participant's UDP ports from its domain and participant ids; the two named unicast
 * ports share one formula and differ only in variable and default base.
 */
#include "rtps/transport/udp/udp_ports.hpp"

#include <algorithm>

#include "common/env.hpp"

namespace zorvane::rtps::transport::udp {

std::uint16_t discovery_multicast_port(std::uint32_t domain_id) {
  // Unsigned arithmetic wraps modulo 2^32, which 2^16 divides.
  return static_cast<std::uint16_t>(7400u + 250u * domain_id);
}

std::uint16_t unicast_port(std::optional<std::uint16_t> base, std::uint16_t default_base,
                           std::uint32_t domain_id, std::uint32_t participant_id) {
  if (base) {
    // Widened to 64 bits so a large id cannot wrap before the clamp: base 65000 with id 300 gives
    // 65600, hence 65535.
    const std::uint64_t port = *base + 2 * std::uint64_t{participant_id};
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(port, 65535));
  }
  // Base 7410, domain 1, participant 2: 7410 + 250 + 4 = 7664.
  return static_cast<std::uint16_t>(default_base + 250u * domain_id + 2u * participant_id);
}

std::uint16_t metatraffic_unicast_port(std::uint32_t domain_id, std::uint32_t participant_id) {
  return unicast_port(common::env_port("ZORVANE_META_PORT"), 7410, domain_id, participant_id);
}

std::uint16_t user_unicast_port(std::uint32_t domain_id, std::uint32_t participant_id) {
  return unicast_port(common::env_port("ZORVANE_USER_PORT"), 7411, domain_id, participant_id);
}

}  // namespace zorvane::rtps::transport::udp
