#pragma once

#include <variant>
#include <vector>

#include "common/ip_address.hpp"
#include "types/locator.hpp"

namespace zorvane::rtps::transport {

// Where one `TransportPlugin::send` goes.
struct SendDestination {
  // The domain's discovery multicast group, then each peer (the initial peers) in order.
  struct Multicast {
    std::vector<common::SocketAddress> peers;
  };
  // Discovery-class traffic to one locator of a remote participant.
  struct NetworkLocator {
    types::Locator locator;
  };
  // User-class traffic to one locator, by whatever path its kind names.
  struct Locator {
    types::Locator locator;
  };

  std::variant<Multicast, NetworkLocator, Locator> form;

  static SendDestination multicast(std::vector<common::SocketAddress> peers) {
    return {Multicast{std::move(peers)}};
  }
  static SendDestination network_locator(const types::Locator& locator) {
    return {NetworkLocator{locator}};
  }
  static SendDestination to_locator(const types::Locator& locator) { return {Locator{locator}}; }
};

}  // namespace zorvane::rtps::transport
