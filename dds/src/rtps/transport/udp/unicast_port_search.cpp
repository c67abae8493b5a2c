/*
 * Walks the participant ids upwards, binding the metatraffic port and then the user port of each,
 * and returns the first pair that both succeed. Only a port in use moves the search on; the ports
 * tried are remembered for the final error.
 */
#include "rtps/transport/udp/unicast_port_search.hpp"

#include <cerrno>
#include <optional>
#include <utility>

#include <fmt/format.h>

#include "rtps/transport/udp/udp_ports.hpp"

namespace zorvane::rtps::transport::udp {
namespace {

bool port_in_use(const IoError& error) { return error.os_error() == EADDRINUSE; }

}  // namespace

IoResult<UnicastListeners> bind_unicast_listeners(std::uint32_t domain_id, std::uint32_t first_id,
                                                  std::uint32_t last_id) {
  // A reversed range still tries one id: first 5 and last 3 tries just 5.
  if (last_id < first_id) last_id = first_id;
  std::optional<std::pair<std::uint16_t, std::uint16_t>> previous;
  std::pair<std::uint16_t, std::uint16_t> first_ports{};
  std::uint32_t tried_last = first_id;
  for (std::uint32_t id = first_id;; ++id) {
    const std::pair ports{metatraffic_unicast_port(domain_id, id),
                          user_unicast_port(domain_id, id)};
    // On the first pass `previous` is empty and compares unequal, so at least one id is tried and
    // `previous` is set when the error text reads it.
    if (previous == ports) break;  // saturated: later ids give the same ports again
    if (!previous) first_ports = ports;
    previous = ports;
    tried_last = id;
    auto metatraffic = UDPListener::new_unicast(ports.first);
    if (metatraffic) {
      // If this bind fails, the metatraffic listener is destroyed with this iteration, so an id is
      // taken with both ports or not at all.
      auto user = UDPListener::new_unicast(ports.second);
      if (user) return UnicastListeners{id, std::move(*metatraffic), std::move(*user)};
      if (!port_in_use(user.error())) return tl::unexpected(user.error());
    } else if (!port_in_use(metatraffic.error())) {
      return tl::unexpected(metatraffic.error());
    }
    // Tested before the increment, so a last id of 0xffffffff ends the loop instead of wrapping to
    // 0.
    if (id == last_id) break;
  }
  return io_fail(IoErrorKind::AddrInUse,
                 fmt::format("No free unicast ports for participant ids {} to {}: metatraffic "
                             "ports {} to {} and user ports {} to {} are in use",
                             first_id, tried_last, first_ports.first, previous->first,
                             first_ports.second, previous->second));
}

}  // namespace zorvane::rtps::transport::udp
