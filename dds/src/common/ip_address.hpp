#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <tl/expected.hpp>

namespace zorvane::common {

// Addresses in network byte order, as written.
using Ipv4Address = std::array<std::uint8_t, 4>;
using Ipv6Address = std::array<std::uint8_t, 16>;

struct SocketAddressV4 {
  Ipv4Address ip{};
  std::uint16_t port = 0;
  friend bool operator==(const SocketAddressV4&, const SocketAddressV4&) = default;
};

struct SocketAddressV6 {
  Ipv6Address ip{};
  std::uint16_t port = 0;
  std::uint32_t scope_id = 0;
  friend bool operator==(const SocketAddressV6&, const SocketAddressV6&) = default;
};

using SocketAddress = std::variant<SocketAddressV4, SocketAddressV6>;

// The description of a refused IPv4 text, as log lines show it.
inline constexpr std::string_view kInvalidIpv4Syntax = "invalid IPv4 address syntax";

// Dotted decimal: four parts of one to three digits, each at most 255, no leading zero unless
// the part is "0", no sign, no white space. Fails with kInvalidIpv4Syntax.
tl::expected<Ipv4Address, std::string_view> parse_ipv4(std::string_view text);

// "a.b.c.d:port" or "[ipv6]:port" with an optional numeric "%scope" inside the brackets; the
// port is decimal digits up to 65535 (leading zeros allowed). Nothing for any other text.
std::optional<SocketAddress> parse_socket_address(std::string_view text);

// The display form of log lines: "a.b.c.d:port", "[ipv6]:port" in the shortest text of the
// address, with "%scope" inside the brackets when the scope id is not 0.
std::string to_string(const SocketAddress& address);

// A comma-separated list of socket addresses, each item trimmed of white space; items that are
// not addresses are skipped.
std::vector<SocketAddress> parse_socket_address_list(std::string_view text);

}  // namespace zorvane::common
