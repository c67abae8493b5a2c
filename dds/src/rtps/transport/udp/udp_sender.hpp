#pragma once

#include <sys/socket.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <span>
#include <string_view>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/udp/owned_fd.hpp"

namespace zorvane::rtps::transport::udp {

// The one sending socket of a participant: UDP/IPv4, blocking, bound to an ephemeral port.
// Sends from any number of threads share the socket's lock for their one system call, so that
// one blocked on a full buffer does not hold up the others; `close` waits for the sends in
// progress. Movable; not copyable.
class UdpSender {
 public:
  // Binds to `bind_address` (port 0) and sends multicast from `multicast_interface` with the
  // time-to-live `ttl`; ZORVANE_UDP_SOCKET_BUFFER, when set, sizes the kernel send buffer.
  // Both texts must be dotted IPv4 (else `InvalidInput`); socket and option failures are the
  // system's error.
  static IoResult<UdpSender> create(std::string_view bind_address,
                                    std::string_view multicast_interface, std::uint8_t ttl);

  // One datagram; the bytes sent. `NotConnected` "Socket is closed" after `close`.
  IoResult<std::size_t> send_to(const common::SocketAddress& destination,
                                std::span<const std::uint8_t> message) const;
  IoResult<std::size_t> send_to(const common::SocketAddressV4& destination,
                                std::span<const std::uint8_t> message) const;
  // One datagram to the domain's discovery multicast group and port.
  IoResult<std::size_t> send_multicast(std::uint32_t domain_id,
                                       std::span<const std::uint8_t> message) const;
  // The socket's local port; 0 once closed or when it cannot be read.
  std::uint16_t local_port() const;
  // Closes the socket; later sends fail.
  void close();

 private:
  struct Socket {
    mutable std::shared_mutex mutex;
    OwnedFd fd;
  };
  explicit UdpSender(OwnedFd fd);
  IoResult<std::size_t> send_raw(const sockaddr* destination, socklen_t length,
                                 std::span<const std::uint8_t> message) const;

  std::unique_ptr<Socket> socket_;
};

}  // namespace zorvane::rtps::transport::udp
