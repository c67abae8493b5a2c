#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/ip_address.hpp"
#include "common/mutexed.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/tcp/framing.hpp"
#include "rtps/transport/tcp/sync_connection.hpp"
#include "rtps/transport/tcp/tcp_shared_state.hpp"

namespace zorvane::rtps::transport::tcp {

struct TcpConfig;

// The outgoing half of a TCP plugin: one cached connection per peer, opened on demand with a
// per-peer back-off after failed connects; messages to the participant's own listening
// address go through the in-process queue instead. Shared by every sending thread; each map
// has its own lock, and no lock is held across a connect or a write.
class TcpSender {
 public:
  TcpSender(std::vector<std::string> addresses, std::uint16_t port,
            std::shared_ptr<TcpSharedState> shared, const TcpConfig& config,
            std::shared_ptr<const tls::TlsConfig> tls);

  // Frames and sends one message to `peer`: 741 above 65,536 bytes, 730 while the peer is in
  // back-off, the connect's error, 731 when the peer's backlog has no room, or the write's
  // error (its connection then dropped).
  IoResult<void> send(const common::SocketAddress& peer, TrafficClass traffic_class,
                      std::span<const std::uint8_t> message);

  // The own listening address: port `port` and a loopback address or one of `addresses`.
  bool is_own_address(const common::SocketAddress& address) const;

  // Whether the peer list lets a message go to `address`: always with no configured peers or
  // when undefined peers are accepted, else only to a listed address and port. A refusal is
  // logged once per address and answered `PermissionDenied`.
  IoResult<void> check_peer_filter(const common::SocketAddress& address);

  void forget_connection(const common::SocketAddress& peer,
                         const std::shared_ptr<SyncConnection>& connection);
  void forget_peer(const common::SocketAddress& peer);
  // Drops every cached connection (the plugin's shutdown).
  void clear_connections();
  std::size_t connection_count();

  std::uint16_t port() const { return port_; }
  const std::shared_ptr<TcpSharedState>& shared() const { return shared_; }

 private:
  // Bounds the set of peers whose refusal was already logged.
  static constexpr std::size_t kMaxLoggedRefusals = 1024;

  const std::vector<std::string> addresses_;
  const std::uint16_t port_;
  const std::shared_ptr<TcpSharedState> shared_;
  const std::shared_ptr<const tls::TlsConfig> tls_;
  const SyncConnection::ConnectSettings settings_;
  const std::vector<common::SocketAddress> initial_peers_;
  const bool accept_undefined_peers_;
  common::Mutexed<std::map<std::string, std::shared_ptr<SyncConnection>>> connections_;
  common::Mutexed<std::set<std::string>> logged_refusals_;
};

}  // namespace zorvane::rtps::transport::tcp
