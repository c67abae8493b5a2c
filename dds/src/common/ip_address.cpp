/*
 * Parses and prints socket addresses. A list is cut into items, each item goes to the IPv6 branch
 * when it starts with a bracket and to the IPv4 branch otherwise, and both demand a port.
 */
#include "common/ip_address.hpp"

#include <arpa/inet.h>

#include <string>

#include <fmt/format.h>

#include "common/text_parse.hpp"

namespace zorvane::common {

namespace {

// Digits only: parse_decimal would also take a sign.
template <class T>
std::optional<T> parse_digits(std::string_view text) {
  if (text.empty() || text[0] == '+') return std::nullopt;
  auto value = parse_decimal<T>(text);
  if (!value) return std::nullopt;
  return *value;
}

// Splits "<host>:<port>" at the last colon.
std::optional<std::uint16_t> port_after(std::string_view text, std::size_t colon) {
  if (colon == std::string_view::npos) return std::nullopt;
  return parse_digits<std::uint16_t>(text.substr(colon + 1));
}

// Expects text to start with '[', which parse_socket_address has checked. For "[::1]:80" the
// bracket closes at index 4, so the host is the 3 characters from index 1 and the port starts at
// index 6.
std::optional<SocketAddress> parse_v6(std::string_view text) {
  const std::size_t close = text.find(']');
  if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':') {
    return std::nullopt;
  }
  auto port = parse_digits<std::uint16_t>(text.substr(close + 2));
  if (!port) return std::nullopt;
  std::string_view host = text.substr(1, close - 1);
  std::uint32_t scope = 0;
  if (auto percent = host.find('%'); percent != std::string_view::npos) {
    // Only a numeric scope is accepted: "fe80::1%2" gives scope 2, while an interface name such as
    // "%eth0" refuses the whole address.
    auto id = parse_digits<std::uint32_t>(host.substr(percent + 1));
    if (!id) return std::nullopt;
    scope = *id;
    host = host.substr(0, percent);
  }
  // inet_pton would stop at an embedded NUL and accept the prefix.
  if (host.find('\0') != std::string_view::npos) return std::nullopt;
  SocketAddressV6 out;
  // inet_pton needs a terminated string, which a view into the middle of the text is not.
  const std::string host_z(host);
  if (inet_pton(AF_INET6, host_z.c_str(), out.ip.data()) != 1) return std::nullopt;
  out.port = *port;
  out.scope_id = scope;
  return out;
}

}  // namespace

tl::expected<Ipv4Address, std::string_view> parse_ipv4(std::string_view text) {
  Ipv4Address out{};
  std::size_t part = 0;
  std::size_t pos = 0;
  while (true) {
    const std::size_t dot = text.find('.', pos);
    const std::string_view piece =
        text.substr(pos, dot == std::string_view::npos ? std::string_view::npos : dot - pos);
    // Testing part first keeps out[part++] within the four bytes: "1.2.3.4.5" is refused at its
    // fifth piece. A trailing dot leaves an empty piece and is refused too.
    if (part == 4 || piece.empty() || piece.size() > 3 || (piece.size() > 1 && piece[0] == '0')) {
      return tl::unexpected(kInvalidIpv4Syntax);
    }
    auto value = parse_digits<std::uint16_t>(piece);
    if (!value || *value > 255) return tl::unexpected(kInvalidIpv4Syntax);
    out[part++] = static_cast<std::uint8_t>(*value);
    if (dot == std::string_view::npos) break;
    pos = dot + 1;
  }
  // Catches text with too few parts, such as "1.2.3".
  if (part != 4) return tl::unexpected(kInvalidIpv4Syntax);
  return out;
}

std::optional<SocketAddress> parse_socket_address(std::string_view text) {
  if (!text.empty() && text[0] == '[') return parse_v6(text);
  const std::size_t colon = text.rfind(':');
  // A missing colon already fails here, so the substr below always cuts at a real one.
  auto port = port_after(text, colon);
  if (!port) return std::nullopt;
  auto ip = parse_ipv4(text.substr(0, colon));
  if (!ip) return std::nullopt;
  return SocketAddressV4{*ip, *port};
}

std::string to_string(const SocketAddress& address) {
  if (const auto* v4 = std::get_if<SocketAddressV4>(&address)) {
    return fmt::format("{}.{}.{}.{}:{}", v4->ip[0], v4->ip[1], v4->ip[2], v4->ip[3], v4->port);
  }
  const auto& v6 = std::get<SocketAddressV6>(address);
  // INET6_ADDRSTRLEN has room for the longest IPv6 text and its terminator.
  char text[INET6_ADDRSTRLEN] = {};
  inet_ntop(AF_INET6, v6.ip.data(), text, sizeof text);
  if (v6.scope_id != 0) return fmt::format("[{}%{}]:{}", text, v6.scope_id, v6.port);
  return fmt::format("[{}]:{}", text, v6.port);
}

std::vector<SocketAddress> parse_socket_address_list(std::string_view text) {
  std::vector<SocketAddress> addresses;
  while (true) {
    const std::size_t cut = text.find(',');
    if (auto address = parse_socket_address(trim_whitespace(text.substr(0, cut)))) {
      addresses.push_back(*address);
    }
    // Leaves before npos + 1 could wrap to 0 and repeat the last item endlessly.
    if (cut == std::string_view::npos) break;
    text.remove_prefix(cut + 1);
  }
  return addresses;
}

}  // namespace zorvane::common
