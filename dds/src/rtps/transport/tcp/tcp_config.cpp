/*
 * Builds a TcpConfig from participant properties. It starts from the defaults of TcpConfig and
 * replaces settings whose properties are present. A number that does not parse is treated like a
 * missing one and reported nowhere, so a typing mistake shows up as a setting that did not take
 * effect.
 */
#include "rtps/transport/tcp/tcp_config.hpp"

#include <string_view>

#include "common/env.hpp"
#include "common/text_parse.hpp"
#include "infrastructure/participant_properties.hpp"

namespace zorvane::rtps::transport::tcp {

namespace {

using infrastructure::PropertyQosPolicy;

// Gives nullopt both for a missing property and for text that parse_decimal rejects, so callers
// cannot tell the two apart. Whitespace around the number is allowed.
template <class T>
std::optional<T> number_property(const PropertyQosPolicy& properties, std::string_view name) {
  const auto text = properties.find_property(name);
  if (!text) return std::nullopt;
  auto value = common::parse_decimal<T>(common::trim_whitespace(*text));
  if (!value) return std::nullopt;
  return *value;
}

std::optional<std::chrono::milliseconds> ms_property(const PropertyQosPolicy& properties,
                                                     std::string_view name) {
  // Held in signed 64 bits: larger values saturate rather than wrap.
  const auto value = number_property<std::uint64_t>(properties, name);
  if (!value) return std::nullopt;
  constexpr std::uint64_t kMax = std::chrono::milliseconds::max().count();
  return std::chrono::milliseconds(static_cast<std::int64_t>(std::min(*value, kMax)));
}

}  // namespace

TcpConfig TcpConfig::from_properties(const PropertyQosPolicy& properties) {
  TcpConfig config;
  config.socket.so_rcvbuf =
      number_property<std::uint64_t>(properties, "zorvane.transport.TCPv4.so_rcvbuf");
  config.socket.so_sndbuf =
      number_property<std::uint64_t>(properties, "zorvane.transport.TCPv4.so_sndbuf");
  // The environment is consulted when the property is absent; a property that is present replaces
  // it, even if its list turns out empty.
  if (const auto peers = properties.find_property("zorvane.initial_peers")) {
    config.initial_peers = common::parse_socket_address_list(*peers);
  } else {
    config.initial_peers = common::env_initial_peers();
  }
  if (auto v = ms_property(properties, "zorvane.transport.TCPv4.connect_timeout_ms"))
    config.connect_timeout = *v;
  if (auto v = ms_property(properties, "zorvane.transport.TCPv4.peer_handshake_timeout_ms"))
    config.peer_handshake_timeout = *v;
  if (auto v = ms_property(properties, "zorvane.transport.TCPv4.tls_handshake_timeout_ms"))
    config.tls_handshake_timeout = *v;
  if (auto v = ms_property(properties, "zorvane.transport.TCPv4.unacked_timeout_ms")) {
    // Zero means no time-out: the empty optional makes apply_socket_options skip TCP_USER_TIMEOUT,
    // whereas 30000 sets 30 seconds.
    config.socket.unacked_timeout = v->count() == 0 ? std::nullopt : std::optional(*v);
  }
  if (auto v = ms_property(properties, "zorvane.transport.TCPv4.keepalive_interval_ms"))
    config.socket.keepalive_interval = *v;
  if (auto v = ms_property(properties, "zorvane.transport.TCPv4.keepalive_timeout_ms"))
    config.socket.keepalive_timeout = *v;
  if (auto v = number_property<std::uint32_t>(properties,
                                              "zorvane.transport.TCPv4.keepalive_max_misses")) {
    // Zero is raised to 1, because Linux refuses a probe count below 1.
    config.socket.keepalive_max_misses = *v == 0 ? 1 : *v;
  }
  if (const auto text = properties.find_property("zorvane.transport.TCPv4.public_address")) {
    config.public_address = common::parse_socket_address(common::trim_whitespace(*text));
  }
  // Assigned without a check, so a missing or malformed port leaves the setting empty.
  config.bind_port =
      number_property<std::uint16_t>(properties, "zorvane.transport.TCPv4.bind_port");
  if (const auto text = properties.find_property("zorvane.accept_undefined_peers")) {
    // Once the property is present, text other than exactly "true" means no, including "TRUE" and
    // "1".
    config.accept_undefined_peers = common::trim_whitespace(*text) == "true";
  }
  if (const auto text = properties.find_property("zorvane.transport.TCPv4.nodelay")) {
    // The reverse rule: just "false" turns it off, so "0" or a misspelling leaves Nagle's
    // algorithm disabled.
    config.socket.nodelay = common::trim_whitespace(*text) != "false";
  }
  return config;
}

}  // namespace zorvane::rtps::transport::tcp
