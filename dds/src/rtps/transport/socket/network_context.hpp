#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rtps/transport/socket/interface_address.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::transport::socket {

// What the host tells about its network, read once when a participant is made; tests build
// one by hand.
struct HostNetwork {
  std::vector<InterfaceAddress> interfaces;
  // The interface that carries the IPv4 default route.
  std::optional<std::string> default_route_interface;

  // getifaddrs and /proc/net/route; whatever cannot be read is left empty.
  static HostNetwork read();
};

// The local addresses of one participant and the two addresses its UDP sockets need, built
// before the transport plugin, which the context then holds. Owned by the participant's DCPS
// bridge and used from the thread that makes, starts and stops it: not synchronised.
class NetworkContext {
 public:
  // The addresses the participant announces and on which it joins the discovery multicast
  // group, in the order the interfaces were listed. Never empty.
  std::vector<std::string> addresses;
  std::uint32_t domain_id = 0;
  // Where the transports start their search for free ports.
  std::uint32_t start_participant_id = 0;

  // Reads this host's network; never fails.
  static NetworkContext create(std::uint32_t domain_id);
  // The same from a given view of the host. Reads ZORVANE_NETWORK_INTERFACE (and only when it
  // is unset ZORVANE_NETWORK_IP), neither of which changes the result, and
  // ZORVANE_USE_LOOPBACK_INTERFACE.
  static NetworkContext create(std::uint32_t domain_id, const HostNetwork& host);

  // Where the UDP sending socket binds (port 0): "127.0.0.1" when that is the only address,
  // else "0.0.0.0".
  std::string unicast_bind_address() const;
  // The interface multicast is sent from: "127.0.0.1" when ZORVANE_FORCE_LOOPBACK_MULTICAST is
  // true (read on every call); else the address of the default-route interface; else the first
  // IPv4 address of `addresses` other than "127.0.0.1"; else "127.0.0.1".
  std::string multicast_interface_address() const;

  // The participant's transport; a fatal fault while none is set.
  const std::shared_ptr<TransportPlugin>& transport() const;
  bool has_transport() const { return transport_ != nullptr; }
  void set_transport(std::shared_ptr<TransportPlugin> transport) {
    transport_ = std::move(transport);
  }
  void clear_transport() { transport_.reset(); }

 private:
  std::shared_ptr<TransportPlugin> transport_;
  std::optional<std::string> working_address_;
};

}  // namespace zorvane::rtps::transport::socket
