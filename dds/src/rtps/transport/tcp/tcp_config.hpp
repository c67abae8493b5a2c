#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include "common/ip_address.hpp"
#include "rtps/transport/tcp/socket_options.hpp"

namespace zorvane::infrastructure {
struct PropertyQosPolicy;
}

namespace zorvane::rtps::transport::tcp {

// The TCP settings of one participant, read once from its properties. Unusable values count
// as absent, so the defaults below apply.
struct TcpConfig {
  SocketOptions socket;
  std::vector<common::SocketAddress> initial_peers;
  std::chrono::milliseconds connect_timeout{1000};
  std::chrono::milliseconds peer_handshake_timeout{20000};
  std::chrono::milliseconds tls_handshake_timeout{5000};
  std::optional<common::SocketAddress> public_address;
  std::optional<std::uint16_t> bind_port;
  bool accept_undefined_peers = false;

  TcpConfig() { socket.unacked_timeout = std::chrono::milliseconds(25000); }

  // The first property of each name decides; without "zorvane.initial_peers" the peers come
  // from ZORVANE_INITIAL_PEERS. Never fails.
  static TcpConfig from_properties(const infrastructure::PropertyQosPolicy& properties);
};

}  // namespace zorvane::rtps::transport::tcp
