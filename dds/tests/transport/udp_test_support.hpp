#pragma once

// Helpers of the UDP transport tests: waiting for a datagram, loopback addresses, plugins on
// port bases of their own, and a private network namespace for multicast.

#include <poll.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/ip_address.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "rtps/transport/udp/udp_transport_plugin.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::transport::udp_testing {

inline common::SocketAddressV4 loopback(std::uint16_t port) { return {{127, 0, 0, 1}, port}; }

inline types::Locator loopback_locator(std::int32_t kind, std::uint16_t port) {
  return types::Locator::from_ipv4(kind, common::Ipv4Address{127, 0, 0, 1}, port);
}

// The next datagram of `listener`, waiting up to `timeout` for it.
inline std::optional<udp::ReceivedMessage> wait_message(
    udp::UDPListener& listener,
    std::chrono::milliseconds timeout = std::chrono::milliseconds(2000)) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (true) {
    if (auto message = listener.get_message()) return message;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return std::nullopt;
    pollfd ready{listener.fd(), POLLIN, 0};
    ::poll(&ready, 1, static_cast<int>(left.count()));
  }
}

// A plugin on loopback alone: no datagram of it can leave the host.
inline udp::UdpTransportConfig loopback_config(std::uint32_t domain_id = 0) {
  return {.domain_id = domain_id,
          .unicast_bind_address = "127.0.0.1",
          .multicast_interface_address = "127.0.0.1",
          .addresses = {"127.0.0.1"}};
}

// The listener a plugin hands out, or null.
inline std::shared_ptr<udp::UDPListener> udp_listener_of(std::optional<TransportListener> taken) {
  if (!taken) return nullptr;
  auto* udp = std::get_if<TransportListener::Udp>(&taken->form);
  return udp ? udp->listener : nullptr;
}

// Moves the calling process (a forked child) into a network namespace of its own whose lo is
// up, with multicast on and a route for 224.0.0.0/4 on lo when `multicast_route` is set. The
// reason when that is not possible here (not permitted, no `ip`), else nothing.
std::optional<std::string> enter_private_network(bool multicast_route);

}  // namespace zorvane::rtps::transport::udp_testing
