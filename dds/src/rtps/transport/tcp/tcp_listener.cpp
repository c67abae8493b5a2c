/*
 * Opens and configures the listening socket and bundles it with the settings needed to serve its
 * connections. The TLS context is built before the socket exists; then options are set, the socket
 * is bound and put into listening state, and the port is read back. An early return destroys the
 * half-built listener, whose fd_ owns the descriptor. The peer list copied during the bind is what
 * the later check of an accepted connection's source address uses.
 */
#include "rtps/transport/tcp/tcp_listener.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>

#include "rtps/transport/tcp/tcp_config.hpp"
#include "rtps/transport/tcp/tcp_socket.hpp"
#include "rtps/transport/tcp/tls/tls_stream.hpp"
#include "rtps/transport/udp/socket_address.hpp"

namespace zorvane::rtps::transport::tcp {

IoResult<TcpListener> TcpListener::bind(std::uint16_t port, const TcpConfig& config,
                                        const std::shared_ptr<const tls::TlsConfig>& tls) {
  TcpListener listener;
  if (tls) {
    auto server = tls::build_server_config(*tls);
    if (!server) return tl::unexpected(IoError(std::move(server.error())));
    listener.server_tls_ = std::move(*server);
  }
  listener.fd_ = udp::OwnedFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  const int fd = listener.fd_.get();
  if (fd < 0) return tl::unexpected(IoError::last_os_error());
  const int on = 1;
  if (::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) < 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  // Set before listen, because accepted sockets inherit the size and TCP settles its window scale
  // during the handshake. The option takes an int, so a setting of 3000000000 is clamped to
  // 2147483647 instead of turning negative.
  if (config.socket.so_rcvbuf) {
    const int size = static_cast<int>(
        std::min<std::uint64_t>(*config.socket.so_rcvbuf, std::numeric_limits<int>::max()));
    if (::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size) < 0) {
      return tl::unexpected(IoError::last_os_error());
    }
  }
  // Lets a loop of accepts end with an error once no connection is pending, instead of stalling
  // its thread.
  if (auto set = set_nonblocking(fd, true); !set) return tl::unexpected(set.error());
  sockaddr_storage address{};
  const socklen_t length = udp::to_sockaddr(common::SocketAddressV4{{0, 0, 0, 0}, port}, address);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) < 0 ||
      ::listen(fd, 128) < 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  sockaddr_storage local{};
  socklen_t local_length = sizeof local;
  // With port 0 the kernel picks the port, so the number comes from the socket and not from the
  // argument.
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_length) < 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  const auto bound = udp::from_sockaddr(local);
  listener.port_ = std::get<common::SocketAddressV4>(bound).port;
  listener.socket_ = config.socket;
  listener.tls_handshake_timeout_ = config.tls_handshake_timeout;
  listener.peer_handshake_timeout_ = config.peer_handshake_timeout;
  listener.pool_ = TcpBufferPool::create();
  listener.initial_peers_ = config.initial_peers;
  listener.accept_undefined_peers_ = config.accept_undefined_peers;
  return listener;
}

bool TcpListener::accepts_peer(const common::SocketAddress& peer) const {
  if (accept_undefined_peers_ || initial_peers_.empty()) return true;
  const auto* v4 = std::get_if<common::SocketAddressV4>(&peer);
  if (v4 == nullptr) return false;
  // Ports are left out of the comparison: a peer listed with port 7400 is still admitted from port
  // 51234. Listed entries that are not IPv4 match nothing.
  return std::any_of(initial_peers_.begin(), initial_peers_.end(),
                     [&](const common::SocketAddress& listed) {
                       const auto* p = std::get_if<common::SocketAddressV4>(&listed);
                       return p != nullptr && p->ip == v4->ip;
                     });
}

}  // namespace zorvane::rtps::transport::tcp
