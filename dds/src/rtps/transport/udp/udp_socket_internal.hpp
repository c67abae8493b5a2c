#pragma once

// Socket helpers shared by the sender, the listeners and the port search.

#include <sys/socket.h>

#include <cstdint>
#include <optional>

#include "common/ip_address.hpp"
#include "rtps/transport/io_error.hpp"
#include "rtps/transport/udp/owned_fd.hpp"
#include "rtps/transport/udp/socket_address.hpp"

namespace zorvane::rtps::transport::udp {

// A UDP/IPv4 datagram socket (close-on-exec), blocking.
IoResult<OwnedFd> open_udp_socket();

// setsockopt with an int value; the system's error on failure.
IoResult<void> set_int_option(int fd, int level, int name, int value);

// A buffer size for setsockopt, which takes an int: larger sizes ask for the most it can.
int socket_size_option(std::uint64_t bytes);

// The kernel receive-buffer size after tuning: ZORVANE_UDP_SOCKET_BUFFER when set, else
// twice what the kernel reports. Tuning failures are ignored; nothing when the size cannot be
// read back.
std::optional<std::uint64_t> tune_receive_buffer(int fd);

// Binds to the IPv4 address and port.
IoResult<void> bind_ipv4(int fd, const common::Ipv4Address& ip, std::uint16_t port);

// The local port of a bound socket.
IoResult<std::uint16_t> local_port_of(int fd);

}  // namespace zorvane::rtps::transport::udp
