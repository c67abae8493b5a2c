#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <tl/expected.hpp>

namespace zorvane::common {

// The transports a participant can run on, numbered as configuration names them.
enum class TransportKind : std::uint8_t { Udp = 0, Tcp = 1, Hybrid = 2, Shm = 3 };

// "udp", "tcp", "hybrid" or "shm" with letters in any case; the whole text, not trimmed. Any
// other text fails with "Invalid transport type: <text>. Valid options are 'udp', 'tcp',
// 'hybrid', or 'shm'".
tl::expected<TransportKind, std::string> parse_transport_type(std::string_view text);

}  // namespace zorvane::common
