#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/tcp/buffer_pool.hpp"
#include "rtps/transport/tcp/socket_options.hpp"
#include "rtps/transport/tcp/tls/tls_config.hpp"
#include "rtps/transport/udp/owned_fd.hpp"

namespace zorvane::rtps::transport::tcp {

namespace tls {
class ServerContext;
}
struct TcpConfig;
struct TcpSharedState;

// The listening side of a TCP plugin: a non-blocking IPv4 socket on 0.0.0.0 and what the
// stream listening thread needs to serve the connections it accepts. Owned by one thread once
// taken from the plugin.
class TcpListener {
 public:
  // How many accepted connections are served at once. One more takes the place of the oldest
  // that has not sent a valid frame yet, or is closed at once when all have.
  static constexpr std::size_t kMaxConnections = 256;
  // How many connections one readiness event of the listening socket accepts.
  static constexpr std::size_t kAcceptsPerEvent = 64;
  static constexpr std::uint64_t kFirstConnectionToken = 100000;

  // With TLS settings, the server configuration is built first and its error fails the bind.
  static IoResult<TcpListener> bind(std::uint16_t port, const TcpConfig& config,
                                    const std::shared_ptr<const tls::TlsConfig>& tls);

  int fd() const { return fd_.get(); }
  std::uint16_t port() const { return port_; }
  const SocketOptions& socket_options() const { return socket_; }
  std::chrono::milliseconds tls_handshake_timeout() const { return tls_handshake_timeout_; }
  std::chrono::milliseconds peer_handshake_timeout() const { return peer_handshake_timeout_; }
  const std::shared_ptr<TcpBufferPool>& pool() const { return pool_; }
  const std::shared_ptr<tls::ServerContext>& server_tls() const { return server_tls_; }
  std::uint64_t take_token() { return next_token_++; }

  // Whether a connection accepted from `peer` may stay: with initial peers and undefined peers
  // not accepted, only from a listed IP address (the peer's port is an ephemeral one).
  bool accepts_peer(const common::SocketAddress& peer) const;

 private:
  TcpListener() = default;

  udp::OwnedFd fd_;
  std::uint16_t port_ = 0;
  SocketOptions socket_;
  std::chrono::milliseconds tls_handshake_timeout_{5000};
  std::chrono::milliseconds peer_handshake_timeout_{20000};
  std::shared_ptr<TcpBufferPool> pool_;
  std::uint64_t next_token_ = kFirstConnectionToken;
  std::shared_ptr<tls::ServerContext> server_tls_;
  std::vector<common::SocketAddress> initial_peers_;
  bool accept_undefined_peers_ = false;
};

// The `Tcp` form of a transport listener: the listener and the plugin's shared state, whose
// in-process queue the stream thread serves too.
class TcpStreamListener {
 public:
  TcpStreamListener(TcpListener listener, std::shared_ptr<TcpSharedState> shared)
      : listener(std::move(listener)), shared(std::move(shared)) {}

  TcpListener listener;
  std::shared_ptr<TcpSharedState> shared;
};

}  // namespace zorvane::rtps::transport::tcp
