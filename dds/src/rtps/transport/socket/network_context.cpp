/*
 * Derives a participant's addresses from one snapshot of the host's interfaces and default route.
 * `create` fixes the address list and the working address, so later network changes go unseen, and
 * the bind and multicast queries choose from these. The transport is set afterwards and must be
 * there before `transport()` is called.
 */
#include "rtps/transport/socket/network_context.hpp"

#include "common/env.hpp"
#include "common/env_access.hpp"
#include "fatal.hpp"
#include "rtps/transport/socket/default_route.hpp"

namespace zorvane::rtps::transport::socket {

HostNetwork HostNetwork::read() {
  return {enumerate_interface_addresses(), read_default_route_interface()};
}

NetworkContext NetworkContext::create(std::uint32_t domain_id) {
  return create(domain_id, HostNetwork::read());
}

NetworkContext NetworkContext::create(std::uint32_t domain_id, const HostNetwork& host) {
  // Read for their effect on nobody: no rule turns them into addresses.
  if (!common::read_env("ZORVANE_NETWORK_INTERFACE")) {
    (void)common::read_env("ZORVANE_NETWORK_IP");
  }
  NetworkContext context;
  context.addresses = choose_addresses(host.interfaces, common::env_use_loopback_interface());
  context.domain_id = domain_id;
  context.working_address_ = working_address(host.interfaces, host.default_route_interface);
  return context;
}

std::string NetworkContext::unicast_bind_address() const {
  if (addresses.size() == 1 && addresses.front() == "127.0.0.1") return "127.0.0.1";
  return "0.0.0.0";
}

std::string NetworkContext::multicast_interface_address() const {
  if (common::env_force_loopback_multicast()) return "127.0.0.1";
  if (working_address_) return *working_address_;
  for (const std::string& address : addresses) {
    if (address != "127.0.0.1" && is_ipv4_text(address)) return address;
  }
  return "127.0.0.1";
}

const std::shared_ptr<TransportPlugin>& NetworkContext::transport() const {
  if (!transport_) fatal("[socket] transport is not set");
  // Refers to the member itself, so a caller that must outlast `clear_transport` needs its own
  // copy.
  return transport_;
}

}  // namespace zorvane::rtps::transport::socket
