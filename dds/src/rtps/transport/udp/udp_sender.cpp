/*
 * Sends datagrams from one IPv4 UDP socket, which is fully configured and bound before a sender is
 * built around it. Every send ends in one function that holds the socket's lock shared, so sends
 * can run side by side, while closing takes it exclusively. After the close, sends fail with
 * NotConnected and the local port reads as 0.
 */
#include "rtps/transport/udp/udp_sender.hpp"

#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>
#include <mutex>
#include <shared_mutex>

#include <fmt/format.h>

#include "rtps/transport/udp/udp_ports.hpp"
#include "rtps/transport/udp/udp_socket_buffer.hpp"
#include "rtps/transport/udp/udp_socket_internal.hpp"

namespace zorvane::rtps::transport::udp {
namespace {

// `what` only names the setting in the error text, as in "Invalid bind address 'abc': " followed
// by the parser's reason.
IoResult<common::Ipv4Address> sender_address(std::string_view what, std::string_view text) {
  auto address = common::parse_ipv4(text);
  if (!address) {
    return io_fail(IoErrorKind::InvalidInput,
                   fmt::format("Invalid {} address '{}': {}", what, text, address.error()));
  }
  return *address;
}

}  // namespace

// The mutex cannot be moved, so it lives on the heap with the descriptor; that lets `create`
// return the sender by value.
UdpSender::UdpSender(OwnedFd fd) : socket_(std::make_unique<Socket>()) {
  socket_->fd = std::move(fd);
}

IoResult<UdpSender> UdpSender::create(std::string_view bind_address,
                                      std::string_view multicast_interface, std::uint8_t ttl) {
  auto fd = open_udp_socket();
  if (!fd) return tl::unexpected(fd.error());
  auto interface = sender_address("multicast interface", multicast_interface);
  if (!interface) return tl::unexpected(interface.error());
  in_addr interface_address;
  std::memcpy(&interface_address, interface->data(), 4);
  // Selects the interface multicast leaves through; otherwise the system would choose one itself.
  if (::setsockopt(fd->get(), IPPROTO_IP, IP_MULTICAST_IF, &interface_address,
                   sizeof interface_address) != 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  if (auto set = set_int_option(fd->get(), IPPROTO_IP, IP_MULTICAST_TTL, ttl); !set) {
    return tl::unexpected(set.error());
  }
  auto bind_ip = sender_address("bind", bind_address);
  if (!bind_ip) return tl::unexpected(bind_ip.error());
  // Port 0 asks the kernel for a free port, which `local_port` reads back.
  if (auto bound = bind_ipv4(fd->get(), *bind_ip, 0); !bound) {
    return tl::unexpected(bound.error());
  }
  // Without a configured size the kernel's default send buffer stays; with one, a refused option
  // fails the whole creation.
  if (auto size = env_udp_socket_buffer()) {
    if (auto set = set_int_option(fd->get(), SOL_SOCKET, SO_SNDBUF, socket_size_option(*size));
        !set) {
      return tl::unexpected(set.error());
    }
  }
  return UdpSender(std::move(*fd));
}

IoResult<std::size_t> UdpSender::send_to(const common::SocketAddress& destination,
                                         std::span<const std::uint8_t> message) const {
  if (const auto* v4 = std::get_if<common::SocketAddressV4>(&destination)) {
    return send_to(*v4, message);
  }
  sockaddr_storage storage;
  const socklen_t length = to_sockaddr(destination, storage);
  return send_raw(reinterpret_cast<const sockaddr*>(&storage), length, message);
}

// The address made in place: a send per sample need not clear a storage of every family.
IoResult<std::size_t> UdpSender::send_to(const common::SocketAddressV4& destination,
                                         std::span<const std::uint8_t> message) const {
  const sockaddr_in in4 = to_sockaddr_in(destination);
  return send_raw(reinterpret_cast<const sockaddr*>(&in4), sizeof in4, message);
}

IoResult<std::size_t> UdpSender::send_raw(const sockaddr* destination, socklen_t length,
                                          std::span<const std::uint8_t> message) const {
  // Held across the system call, so `close` cannot release the descriptor between the check and
  // the send, when its number could be reused for another file.
  std::shared_lock lock(socket_->mutex);
  if (!socket_->fd) return io_fail(IoErrorKind::NotConnected, "Socket is closed");
  const ssize_t sent =
      ::sendto(socket_->fd.get(), message.data(), message.size(), 0, destination, length);
  if (sent < 0) return tl::unexpected(IoError::last_os_error());
  return static_cast<std::size_t>(sent);
}

IoResult<std::size_t> UdpSender::send_multicast(std::uint32_t domain_id,
                                                std::span<const std::uint8_t> message) const {
  return send_to(
      common::SocketAddressV4{kDiscoveryMulticastGroup, discovery_multicast_port(domain_id)},
      message);
}

std::uint16_t UdpSender::local_port() const {
  std::shared_lock lock(socket_->mutex);
  if (!socket_->fd) return 0;
  return local_port_of(socket_->fd.get()).value_or(0);
}

void UdpSender::close() {
  // Waits for sends in progress. A second close finds no descriptor and does nothing.
  std::unique_lock lock(socket_->mutex);
  socket_->fd.reset();
}

}  // namespace zorvane::rtps::transport::udp
