/*
 * Delivers one message at a time to a peer, either through the in-process queue when the target is
 * the participant itself or as a frame over a cached TCP connection. A send looks for an open
 * cached connection, and only without one consults the back-off and connects. The cache is keyed
 * by the peer's text form, and the back-off and queue live in the state shared with the plugin.
 * The peer filter is a separate step that send does not run, so a caller that wants it must call
 * it first.
 */
#include "rtps/transport/tcp/tcp_sender.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "common/log.hpp"
#include "rtps/transport/tcp/tcp_config.hpp"

namespace zorvane::rtps::transport::tcp {

namespace {

constexpr std::string_view kSenderTarget = "zorvane::rtps::transport::tcp::tcp_sender";

tl::unexpected<IoError> sender_fail(TransportErrorCode code, std::string message) {
  return tl::unexpected(IoError(TransportError{code, std::move(message)}));
}

// The result is compared as text with the configured addresses, so both must use the same plain
// decimal form.
std::string dotted(const common::Ipv4Address& ip) {
  return fmt::format("{}.{}.{}.{}", ip[0], ip[1], ip[2], ip[3]);
}

}  // namespace

// The initializers of settings_ read shared_ and tls_, not the moved-from parameters, so those two
// members must stay declared before settings_.
TcpSender::TcpSender(std::vector<std::string> addresses, std::uint16_t port,
                     std::shared_ptr<TcpSharedState> shared, const TcpConfig& config,
                     std::shared_ptr<const tls::TlsConfig> tls)
    : addresses_(std::move(addresses)),
      port_(port),
      shared_(std::move(shared)),
      tls_(std::move(tls)),
      settings_{.socket = shared_->socket,
                .tls = tls_,
                .connect_timeout = config.connect_timeout,
                .tls_handshake_timeout = config.tls_handshake_timeout},
      initial_peers_(config.initial_peers),
      accept_undefined_peers_(config.accept_undefined_peers) {}

// The port must match first; then any address whose first octet is 127 counts, or one whose dotted
// text is in addresses_. With port 7400, loopback on port 7401 is therefore another participant
// and goes over a socket.
bool TcpSender::is_own_address(const common::SocketAddress& address) const {
  const auto* v4 = std::get_if<common::SocketAddressV4>(&address);
  if (v4 == nullptr || v4->port != port_) return false;
  if (v4->ip[0] == 127) return true;
  return std::find(addresses_.begin(), addresses_.end(), dotted(v4->ip)) != addresses_.end();
}

IoResult<void> TcpSender::check_peer_filter(const common::SocketAddress& address) {
  if (accept_undefined_peers_ || initial_peers_.empty() || is_own_address(address)) return {};
  const auto* v4 = std::get_if<common::SocketAddressV4>(&address);
  // Unlike the listener's check, this one compares the port as well, because here it is the peer's
  // listening port and not an ephemeral one.
  const bool listed =
      v4 != nullptr && std::any_of(initial_peers_.begin(), initial_peers_.end(),
                                   [&](const common::SocketAddress& peer) {
                                     const auto* p = std::get_if<common::SocketAddressV4>(&peer);
                                     return p != nullptr && *p == *v4;
                                   });
  if (listed) return {};
  const std::string text = common::to_string(address);
  const std::string message = "peer " + text +
                              " is not among the initial peers and undefined peers are not "
                              "accepted; nothing sent";
  // Stays false once the set holds 1024 addresses, so further new peers are refused without a log
  // line and memory stays bounded. The lock is released before logging.
  bool first = false;
  {
    auto logged = logged_refusals_.lock();
    if (logged->size() < kMaxLoggedRefusals) first = logged->insert(text).second;
  }
  if (first) ZORVANE_LOG_ERROR(kSenderTarget, "{}", message);
  return io_fail(IoErrorKind::PermissionDenied, message);
}

IoResult<void> TcpSender::send(const common::SocketAddress& peer, TrafficClass traffic_class,
                               std::span<const std::uint8_t> message) {
  // Checked before anything else, so an oversized message neither enters the queue nor opens a
  // connection.
  if (message.size() > kMaxTcpPayload) {
    return tl::unexpected(IoError(payload_too_large(message.size())));
  }
  if (is_own_address(peer)) {
    auto pushed = shared_->queue.push(peer, traffic_class, message);
    if (!pushed) return tl::unexpected(std::move(pushed.error()));
    return {};
  }
  const std::string key = common::to_string(peer);
  std::shared_ptr<SyncConnection> connection;
  {
    auto connections = connections_.lock();
    // A closed connection still in the map counts as absent and is replaced after the next
    // successful connect. The copied shared_ptr keeps the connection alive after the lock is
    // released, even if another thread drops it from the map.
    if (const auto found = connections->find(key);
        found != connections->end() && !found->second->closed()) {
      connection = found->second;
    }
  }
  if (!connection) {
    // Fails at once instead of waiting. An open connection never gets here, so back-off delays
    // only new connects.
    if (const auto wait = shared_->backoff.remaining(peer)) {
      return sender_fail(
          TransportErrorCode::TcpReconnectBackoff,
          "peer " + key + " is in reconnect backoff for another " + duration_debug_text(*wait));
    }
    auto connected = SyncConnection::connect(peer, settings_);
    if (!connected) {
      shared_->backoff.record_connect_failure(peer, connected.error());
      return tl::unexpected(std::move(connected.error()));
    }
    // Removes the failure history, so a later failed connect starts again at the shortest wait.
    shared_->backoff.forget(peer);
    connection = *connected;
    (*connections_.lock())[key] = connection;
  }
  std::vector<std::uint8_t> frame;
  frame.reserve(message.size() + kFrameOverhead);
  if (auto encoded = encode_frame(message, frame); !encoded) {
    return tl::unexpected(IoError(std::move(encoded.error())));
  }
  auto sent = connection->send_frame(frame);
  if (!sent) {
    // Not every error ends the connection: one that is still open stays cached for the next send.
    if (connection->closed()) forget_connection(peer, connection);
    return tl::unexpected(std::move(sent.error()));
  }
  if (*sent) {
    return sender_fail(TransportErrorCode::TcpPeerSendQueueFull,
                       "peer " + key + " has no room for a " +
                           std::string(traffic_class_name(traffic_class)) + " frame");
  }
  return {};
}

// Erases the entry only if it still holds this very connection, so a thread reporting an old
// failure cannot drop a newer replacement. dropped is declared before the lock guard and so
// destroyed after it, which keeps the connection's teardown outside the lock.
void TcpSender::forget_connection(const common::SocketAddress& peer,
                                  const std::shared_ptr<SyncConnection>& connection) {
  std::shared_ptr<SyncConnection> dropped;
  auto connections = connections_.lock();
  const auto found = connections->find(common::to_string(peer));
  if (found != connections->end() && found->second == connection) {
    dropped = std::move(found->second);
    connections->erase(found);
  }
}

// Drops whichever connection is cached and also the back-off, so the next send to this peer
// connects without waiting.
void TcpSender::forget_peer(const common::SocketAddress& peer) {
  std::shared_ptr<SyncConnection> dropped;
  {
    auto connections = connections_.lock();
    const auto found = connections->find(common::to_string(peer));
    if (found != connections->end()) {
      dropped = std::move(found->second);
      connections->erase(found);
    }
  }
  shared_->backoff.forget(peer);
}

void TcpSender::clear_connections() {
  std::map<std::string, std::shared_ptr<SyncConnection>> dropped;
  // The guard is a temporary that ends with this statement, so the connections are released after
  // the lock.
  dropped.swap(*connections_.lock());
}

std::size_t TcpSender::connection_count() { return connections_.lock()->size(); }

}  // namespace zorvane::rtps::transport::tcp
