/*
 * Wraps the socket system calls so that a failed call becomes the system's error, and converts
 * between the address types and the kernel's sockaddr structures. Binding and reading back the
 * local port both go through those conversions, which keep ports in host order outside and network
 * order inside. Most helpers borrow a plain descriptor; only opening a socket hands out an owned
 * one.
 */
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <climits>
#include <cstring>

#include "common/env_access.hpp"
#include "common/text_parse.hpp"
#include "rtps/transport/udp/udp_socket_buffer.hpp"
#include "rtps/transport/udp/udp_socket_internal.hpp"

namespace zorvane::rtps::transport::udp {
std::optional<std::uint64_t> env_udp_socket_buffer() {
  auto text = common::read_env("ZORVANE_UDP_SOCKET_BUFFER");
  if (!text) return std::nullopt;
  auto value = common::parse_decimal<std::uint64_t>(*text);
  if (!value) return std::nullopt;
  return *value;
}

int socket_size_option(std::uint64_t bytes) {
  // The clamp comes before the cast: 3000000000 becomes 2147483647, where a bare cast would give a
  // negative size.
  return static_cast<int>(std::min<std::uint64_t>(bytes, INT_MAX));
}

IoResult<OwnedFd> open_udp_socket() {
  int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP);
  if (fd < 0) return tl::unexpected(IoError::last_os_error());
  return OwnedFd(fd);
}

IoResult<void> set_int_option(int fd, int level, int name, int value) {
  if (::setsockopt(fd, level, name, &value, sizeof value) != 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  return {};
}

std::optional<std::uint64_t> tune_receive_buffer(int fd) {
  if (auto size = env_udp_socket_buffer()) {
    (void)set_int_option(fd, SOL_SOCKET, SO_RCVBUF, socket_size_option(*size));
  } else {
    // The doubling is done in 64 bits because it can pass the int range: a reported 1500000000
    // gives 3000000000, which is then clamped.
    int current = 0;
    socklen_t length = sizeof current;
    if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &current, &length) == 0 && current > 0) {
      (void)set_int_option(fd, SOL_SOCKET, SO_RCVBUF,
                           socket_size_option(2 * static_cast<std::uint64_t>(current)));
    }
  }
  // Read back rather than assumed: a refused request is ignored above, and the kernel may grant a
  // different size from the one asked for.
  int size = 0;
  socklen_t length = sizeof size;
  if (::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, &length) != 0 || size < 0) {
    return std::nullopt;
  }
  return static_cast<std::uint64_t>(size);
}

IoResult<void> bind_ipv4(int fd, const common::Ipv4Address& ip, std::uint16_t port) {
  // Left uninitialised because `to_sockaddr` clears it before filling it in.
  sockaddr_storage storage;
  socklen_t length = to_sockaddr(common::SocketAddressV4{ip, port}, storage);
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&storage), length) != 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  return {};
}

IoResult<std::uint16_t> local_port_of(int fd) {
  sockaddr_storage storage{};
  socklen_t length = sizeof storage;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&storage), &length) != 0) {
    return tl::unexpected(IoError::last_os_error());
  }
  // Both address forms carry a port already in host order, so one visitor serves either. After a
  // bind to port 0 this is the port the kernel picked.
  return std::visit([](const auto& a) { return a.port; }, from_sockaddr(storage));
}

sockaddr_in to_sockaddr_in(const common::SocketAddressV4& address) {
  sockaddr_in in4{};
  in4.sin_family = AF_INET;
  in4.sin_port = htons(address.port);
  // The octets are already in network order and are copied as they stand; only the port needs
  // swapping.
  std::memcpy(&in4.sin_addr, address.ip.data(), 4);
  return in4;
}

// Returns the size of the structure actually written, not of the storage, since the system calls
// take the length that belongs to the address family.
socklen_t to_sockaddr(const common::SocketAddress& address, sockaddr_storage& out) {
  std::memset(&out, 0, sizeof out);
  if (const auto* v4 = std::get_if<common::SocketAddressV4>(&address)) {
    const sockaddr_in in4 = to_sockaddr_in(*v4);
    std::memcpy(&out, &in4, sizeof in4);
    return sizeof in4;
  }
  const auto& v6 = std::get<common::SocketAddressV6>(address);
  sockaddr_in6 in6{};
  in6.sin6_family = AF_INET6;
  in6.sin6_port = htons(v6.port);
  in6.sin6_scope_id = v6.scope_id;
  std::memcpy(&in6.sin6_addr, v6.ip.data(), 16);
  std::memcpy(&out, &in6, sizeof in6);
  return sizeof in6;
}

// Copies into the concrete structure instead of casting the storage. A family other than IPv4 or
// IPv6 gives a default-constructed IPv4 address.
common::SocketAddress from_sockaddr(const sockaddr_storage& address) {
  if (address.ss_family == AF_INET6) {
    sockaddr_in6 in6;
    std::memcpy(&in6, &address, sizeof in6);
    common::SocketAddressV6 out;
    std::memcpy(out.ip.data(), &in6.sin6_addr, 16);
    out.port = ntohs(in6.sin6_port);
    out.scope_id = in6.sin6_scope_id;
    return out;
  }
  common::SocketAddressV4 out;
  if (address.ss_family == AF_INET) {
    sockaddr_in in4;
    std::memcpy(&in4, &address, sizeof in4);
    std::memcpy(out.ip.data(), &in4.sin_addr, 4);
    out.port = ntohs(in4.sin_port);
  }
  return out;
}

}  // namespace zorvane::rtps::transport::udp
