/*
 * Joins the listening and sending halves of the TCP transport behind the plugin interface.
 * Creation binds the listener first, because the sender needs the port actually bound to recognise
 * messages to itself. Outgoing messages are routed by destination form to the sender, while the
 * listener waits in a locked slot until it is taken or shutdown closes it. Both halves share one
 * state object, so messages queued by the sender can reach the thread that serves the listener.
 */
#include "rtps/transport/tcp/tcp_transport_plugin.hpp"

#include <algorithm>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "common/env.hpp"
#include "common/log.hpp"
#include "rtps/transport/locator_kinds.hpp"

namespace zorvane::rtps::transport::tcp {

namespace {

constexpr std::string_view kPluginTarget = "zorvane::rtps::transport::tcp::tcp_transport_plugin";

bool is_tcp_kind(std::int32_t kind) {
  return kind == types::LOCATOR_KIND_TCPv4 || kind == types::LOCATOR_KIND_TCPv6;
}

// Only the low 16 bits of the locator's port are used, so 72936 (65536 + 7400) gives 7400.
common::SocketAddressV4 locator_address(const types::Locator& locator) {
  return {locator.ipv4_octets(), static_cast<std::uint16_t>(locator.port & 0xffff)};
}

// Appends the bind address only when it is absent, so it is not announced twice.
std::vector<std::string> with_bind_address(std::vector<std::string> addresses,
                                           const std::string& bind) {
  if (std::find(addresses.begin(), addresses.end(), bind) == addresses.end()) {
    addresses.push_back(bind);
  }
  return addresses;
}

}  // namespace

IoResult<std::shared_ptr<TcpTransportPlugin>> TcpTransportPlugin::create(
    const TcpPluginSettings& settings) {
  // Without a configured port, domain 2 gives 7400 + 500 = 7900.
  const auto requested = settings.config.bind_port.value_or(
      static_cast<std::uint16_t>(7400 + 250 * settings.domain_id));
  auto listener = TcpListener::bind(requested, settings.config, settings.tls);
  if (!listener) {
    const std::string failure =
        fmt::format("Failed to bind TCP listener on port {} (domain={}): {}", requested,
                    settings.domain_id, listener.error().to_string());
    ZORVANE_LOG_ERROR(kPluginTarget,
                      "[TcpTransportPlugin] {}. Another participant may already be using this port "
                      "on the same host.",
                      failure);
    return tl::unexpected(IoError(TransportError{TransportErrorCode::TcpBindFailed, failure}));
  }
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<TcpTransportPlugin>(
      new TcpTransportPlugin(settings, std::move(*listener)));
}

// Members initialize in declaration order: sender_ must read the port before listener is moved
// into listener_, and port_ then takes it from the sender.
TcpTransportPlugin::TcpTransportPlugin(const TcpPluginSettings& settings, TcpListener listener)
    : addresses_(with_bind_address(settings.addresses, settings.unicast_bind_address)),
      public_address_(settings.config.public_address),
      shared_(std::make_shared<TcpSharedState>(settings.config)),
      sender_(std::make_shared<TcpSender>(addresses_, listener.port(), shared_, settings.config,
                                          settings.tls)),
      listener_(std::move(listener)),
      participant_id_(settings.participant_id),
      port_(sender_->port()) {}

IoResult<void> TcpTransportPlugin::send(std::span<const std::uint8_t> message,
                                        const SendDestination& destination) {
  if (const auto* multicast = std::get_if<SendDestination::Multicast>(&destination.form)) {
    // One copy goes to each peer over its own connection. Results are discarded so that one
    // unreachable peer does not stop the rest, and the caller gets success even if some sends
    // failed.
    for (const common::SocketAddress& peer : multicast->peers) {
      (void)sender_->send(peer, TrafficClass::Discovery, message);
    }
    return {};
  }
  const auto* network = std::get_if<SendDestination::NetworkLocator>(&destination.form);
  // The form must be one of these two by now, since std::get throws for any other alternative. The
  // form also picks the traffic class: a network locator means discovery, a plain locator user
  // data.
  const types::Locator& locator =
      network ? network->locator : std::get<SendDestination::Locator>(destination.form).locator;
  if (!is_tcp_kind(locator.kind)) return tl::unexpected(unsupported_locator_kind(locator.kind));
  const common::SocketAddress peer = locator_address(locator);
  if (auto allowed = sender_->check_peer_filter(peer); !allowed) return allowed;
  return sender_->send(peer, network ? TrafficClass::Discovery : TrafficClass::UserData, message);
}

bool TcpTransportPlugin::supports_locator(const types::Locator& locator) const {
  return is_tcp_kind(locator.kind);
}

// The first source that applies wins: the configured public address with its own port, then the
// external address from the environment with the bound port, then each local address that parses
// as IPv4. A public address that is not IPv4 is passed over.
std::vector<types::Locator> TcpTransportPlugin::locators() const {
  if (const auto* v4 =
          public_address_ ? std::get_if<common::SocketAddressV4>(&*public_address_) : nullptr) {
    return {types::Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, v4->ip, v4->port)};
  }
  if (auto external = common::env_external_address()) {
    return {types::Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, *external, port_)};
  }
  std::vector<types::Locator> out;
  for (const std::string& address : addresses_) {
    if (auto ip = common::parse_ipv4(address)) {
      out.push_back(types::Locator::from_ipv4(types::LOCATOR_KIND_TCPv4, *ip, port_));
    }
  }
  return out;
}

std::optional<TransportListener> TcpTransportPlugin::take_stream_listener() {
  // Empties the slot in one step under the lock, so of several callers only one gets the listener
  // and later calls return nothing.
  std::optional<TcpListener> listener = std::exchange(*listener_.lock(), std::nullopt);
  if (!listener) return std::nullopt;
  return TransportListener{
      TransportListener::Tcp{std::make_shared<TcpStreamListener>(std::move(*listener), shared_)}};
}

void TcpTransportPlugin::shutdown() {
  // Closed outside the slot's lock.
  std::optional<TcpListener> untaken = std::exchange(*listener_.lock(), std::nullopt);
  // Closes the listening socket only if no thread took it; a listener already handed over belongs
  // to its taker and is unaffected.
  untaken.reset();
  sender_->clear_connections();
}

void TcpTransportPlugin::remove_remote_locators(std::span<const types::Locator> locators) {
  std::set<std::string> handled;
  for (const types::Locator& locator : locators) {
    if (!is_tcp_kind(locator.kind)) continue;
    const common::SocketAddress peer = locator_address(locator);
    // Different locators can reduce to the same address and port, for example when they differ
    // only in the upper port bits, so each peer is forgotten once.
    if (!handled.insert(common::to_string(peer)).second) continue;
    sender_->forget_peer(peer);
  }
}

}  // namespace zorvane::rtps::transport::tcp
