#pragma once

#include <cstdint>
#include <optional>

namespace zorvane::rtps::transport::udp {

// ZORVANE_UDP_SOCKET_BUFFER: the kernel buffer size of the UDP sockets, in bytes. A decimal
// unsigned 64-bit number with an optional leading "+"; anything else (empty, a lone sign, a
// "-", another character, an overflow) counts as unset. Read on every call.
std::optional<std::uint64_t> env_udp_socket_buffer();

}  // namespace zorvane::rtps::transport::udp
