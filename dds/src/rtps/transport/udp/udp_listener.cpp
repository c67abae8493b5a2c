/*
 * Opens the UDP sockets that receive RTPS traffic and reads datagrams from them. Both factories
 * open, tune and bind a socket before a listener exists; a failing step returns its error, and the
 * descriptor's owner closes the socket on the way out. Each receive borrows space from the receive
 * area, lets the kernel fill it, then splits off the filled part. Sockets start non-blocking, and
 * a listener can later be switched to timed blocking receives.
 */
#include "rtps/transport/udp/udp_listener.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>

#include <cerrno>
#include <cstring>

#include "common/log.hpp"
#include "rtps/transport/udp/udp_ports.hpp"
#include "rtps/transport/udp/udp_socket_internal.hpp"

namespace zorvane::rtps::transport::udp {
namespace {

constexpr std::string_view kListenerLogTarget = "zorvane::rtps::transport::udp::udp_listener";
constexpr common::Ipv4Address kAnyAddress{0, 0, 0, 0};

IoResult<void> set_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  // The current flags are read first because F_SETFL replaces the whole set; the other status
  // flags survive.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  return {};
}

// Binds to 0.0.0.0:`port`, goes non-blocking and reads back the port it got.
IoResult<std::uint16_t> bind_receiving(int fd, std::uint16_t port) {
  if (auto bound = bind_ipv4(fd, kAnyAddress, port); !bound) return tl::unexpected(bound.error());
  if (auto set = set_non_blocking(fd); !set) return tl::unexpected(set.error());
  return local_port_of(fd);
}

void join_discovery_group(int fd, const std::string& interface_text) {
  auto interface = common::parse_ipv4(interface_text);
  if (!interface) return;
  ip_mreq request{};
  // Both addresses are stored first octet first, which is already network order, so the bytes are
  // copied without a swap.
  std::memcpy(&request.imr_multiaddr, kDiscoveryMulticastGroup.data(), 4);
  std::memcpy(&request.imr_interface, interface->data(), 4);
  if (::setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &request, sizeof request) != 0) {
    const IoError error = IoError::last_os_error();
    ZORVANE_LOG_ERROR(kListenerLogTarget, "Fail - join_multicast_v4 : {} {}", error.to_string(),
                      interface_text);
  }
}

}  // namespace

IoResult<UDPListener> UDPListener::new_unicast(std::uint16_t port) {
  auto socket = open_udp_socket();
  if (!socket) return tl::unexpected(socket.error());
  const auto buffer_size = tune_receive_buffer(socket->get());
  auto bound = bind_receiving(socket->get(), port);
  if (!bound) return tl::unexpected(bound.error());
  return UDPListener(std::move(*socket), *bound, buffer_size);
}

IoResult<UDPListener> UDPListener::new_multicast(std::uint16_t port,
                                                 std::span<const std::string> addresses) {
  auto socket = open_udp_socket();
  if (!socket) return tl::unexpected(socket.error());
  // Set before the bind, which is when the kernel checks reuse; later, a second socket on the same
  // port would already have been refused.
  for (int option : {SO_REUSEADDR, SO_BROADCAST, SO_REUSEPORT}) {
    if (auto set = set_int_option(socket->get(), SOL_SOCKET, option, 1); !set) {
      return tl::unexpected(set.error());
    }
  }
  const auto buffer_size = tune_receive_buffer(socket->get());
  for (const std::string& address : addresses) join_discovery_group(socket->get(), address);
  auto bound = bind_receiving(socket->get(), port);
  if (!bound) return tl::unexpected(bound.error());
  return UDPListener(std::move(*socket), *bound, buffer_size);
}

std::optional<ReceivedMessage> UDPListener::receive(int flags) {
  if (!socket_) return std::nullopt;  // closed: nothing can arrive
  std::span<std::uint8_t> space = area_.free_space();
  sockaddr_storage source{};
  socklen_t source_length = sizeof source;
  // The limit is kReadSize although the space may be larger. An IPv4 UDP payload is at most 65507
  // bytes, so it fits whole. A failed receive splits nothing off, leaving the space for the next
  // call.
  const ssize_t received = ::recvfrom(socket_.get(), space.data(), ReceiveArea::kReadSize, flags,
                                      reinterpret_cast<sockaddr*>(&source), &source_length);
  if (received < 0) {
    // Saved at once, since later calls may change errno. The three codes excluded below are
    // ordinary: nothing waiting, time-out expired, or a signal.
    const int error = errno;
    if (error != EAGAIN && error != EWOULDBLOCK && error != EINTR) {
      ZORVANE_LOG_ERROR(kListenerLogTarget, "UDPListener::get_message failed: {}",
                        IoError::from_errno(error).to_string());
    }
    return std::nullopt;
  }
  // A count of 0 is not treated as a failure: it yields a message with no bytes, which callers
  // must accept.
  return ReceivedMessage{area_.split_off(static_cast<std::size_t>(received)),
                         from_sockaddr(source)};
}

IoResult<void> UDPListener::block_receives(std::chrono::milliseconds timeout) {
  const int fd = socket_.get();
  const int flags = ::fcntl(fd, F_GETFL);
  // Non-blocking mode has to go, because SO_RCVTIMEO has no effect while it is set.
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  timeval wait{};
  // Split because tv_usec must stay below one million: 1500 ms becomes 1 s and 500000 us. The
  // kernel takes a zero time-out as no limit.
  wait.tv_sec = static_cast<time_t>(timeout.count() / 1000);
  wait.tv_usec = static_cast<suseconds_t>((timeout.count() % 1000) * 1000);
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait) != 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  return {};
}

// Works on the bare descriptor, so another thread need not touch the listener. The descriptor must
// still be open, as a closed number may be reused for something else.
void UDPListener::interrupt(int fd) {
  // Linux wakes the receivers of an unconnected datagram socket too (and answers ENOTCONN);
  // from then on a receive returns nothing at once.
  (void)::shutdown(fd, SHUT_RD);
}

}  // namespace zorvane::rtps::transport::udp
