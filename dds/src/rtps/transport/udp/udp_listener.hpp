#pragma once

#include <sys/socket.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/udp/owned_fd.hpp"
#include "rtps/transport/udp/receive_area.hpp"
#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::transport::udp {

// One received datagram: its bytes, a slice of the listener's receive area, and its sender.
struct ReceivedMessage {
  serialize::SharedBytes bytes;
  common::SocketAddress source;
};

// A non-blocking UDP/IPv4 receiving socket with its receive area. Owned and read by one
// listening thread, which polls `fd()` for readiness and then calls `get_message`. Movable.
class UDPListener {
 public:
  // Bound to 0.0.0.0 at `port` (0 for an ephemeral one), without address reuse.
  static IoResult<UDPListener> new_unicast(std::uint16_t port);
  // Bound to 0.0.0.0 at `port` with address and port reuse, a member of the discovery group on
  // each IPv4 interface of `addresses` (other texts are skipped; a failed join is logged and
  // the others still tried).
  static IoResult<UDPListener> new_multicast(std::uint16_t port,
                                             std::span<const std::string> addresses);

  // The next waiting datagram, whole when it is 65536 bytes or less; nothing when none waits
  // or the receive failed (logged), and nothing without a log once closed. After
  // `block_receives`, waits for one up to the time-out; after `interrupt`, returns at once.
  std::optional<ReceivedMessage> get_message() { return receive(0); }
  // The next datagram that already waits, never waiting for one (after `block_receives` too);
  // nothing once the socket is drained.
  std::optional<ReceivedMessage> get_waiting_message() { return receive(MSG_DONTWAIT); }

  // Lets `get_message` wait in the receive itself for up to `timeout`: one system call per
  // datagram where a readiness poll costs three. The system's error when it cannot be set.
  IoResult<void> block_receives(std::chrono::milliseconds timeout);
  // Ends a receive in progress on socket `fd` and makes every later one return at once, from
  // any thread: the socket receives nothing more. For the listening thread's shut-down.
  static void interrupt(int fd);

  // The socket for the readiness poll; -1 once closed.
  int fd() const { return socket_.get(); }
  // The bound port.
  std::uint16_t port() const { return port_; }
  // The kernel receive-buffer size read back after tuning, when it could be read.
  std::optional<std::uint64_t> receive_buffer_size() const { return receive_buffer_size_; }
  // Closes the socket, which ends its group memberships.
  void close() { socket_.reset(); }

 private:
  UDPListener(OwnedFd socket, std::uint16_t port, std::optional<std::uint64_t> buffer_size)
      : socket_(std::move(socket)), port_(port), receive_buffer_size_(buffer_size) {}

  std::optional<ReceivedMessage> receive(int flags);

  OwnedFd socket_;
  std::uint16_t port_ = 0;
  std::optional<std::uint64_t> receive_buffer_size_;
  ReceiveArea area_;
};

}  // namespace zorvane::rtps::transport::udp
