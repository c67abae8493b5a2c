#pragma once

// Conversions between the library's socket addresses and the system's, shared by the UDP and
// TCP transports.

#include <netinet/in.h>
#include <sys/socket.h>

#include "common/ip_address.hpp"

namespace zorvane::rtps::transport::udp {

// An IPv4 address as the system's, made in place (a send per sample needs no storage of every
// family).
sockaddr_in to_sockaddr_in(const common::SocketAddressV4& address);

// `address` as a system socket address; its length.
socklen_t to_sockaddr(const common::SocketAddress& address, sockaddr_storage& out);

// A system socket address of either family (port 0, all zero bytes for another family).
common::SocketAddress from_sockaddr(const sockaddr_storage& address);

}  // namespace zorvane::rtps::transport::udp
