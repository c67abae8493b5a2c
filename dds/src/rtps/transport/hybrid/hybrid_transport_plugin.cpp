/*
 * Joins a TCP plugin with a UDP sender and a discovery multicast listener behind one transport. A
 * send in the multicast form goes out over UDP, while a send to a single locator goes to the TCP
 * part once that part accepts the locator. The multicast and stream listeners are obtained at
 * construction and kept in locked slots. Taking one empties its slot, so a second take gets
 * nothing and shutdown deals only with what is still there.
 */
#include "rtps/transport/hybrid/hybrid_transport_plugin.hpp"

#include <utility>

#include "rtps/transport/locator_kinds.hpp"
#include "rtps/transport/udp/udp_ports.hpp"

namespace zorvane::rtps::transport::hybrid {

IoResult<std::shared_ptr<HybridTransportPlugin>> HybridTransportPlugin::create(
    const HybridPluginSettings& settings) {
  auto sender = udp::UdpSender::create(
      settings.unicast_bind_address, settings.multicast_interface_address, settings.multicast_ttl);
  if (!sender) return tl::unexpected(sender.error());
  std::optional<udp::UDPListener> multicast;
  if (auto listener = udp::UDPListener::new_multicast(
          udp::discovery_multicast_port(settings.domain_id), settings.addresses)) {
    multicast = std::move(*listener);
  }
  tcp::TcpPluginSettings tcp_settings{.domain_id = settings.domain_id,
                                      .participant_id = settings.participant_id,
                                      .unicast_bind_address = settings.unicast_bind_address,
                                      .addresses = settings.addresses,
                                      .tls = nullptr,
                                      .config = settings.config};
  // Without a bind port of its own, the system chooses one, so that participants of one
  // domain on one host do not collide on a fixed port.
  tcp_settings.config.bind_port = settings.config.bind_port.value_or(0);
  // Set after the caller's config was copied in, so it holds even if the caller passed false.
  tcp_settings.config.accept_undefined_peers = true;
  auto tcp = tcp::TcpTransportPlugin::create(tcp_settings);
  if (!tcp) return tl::unexpected(tcp.error());
  return std::shared_ptr<HybridTransportPlugin>(new HybridTransportPlugin(
      settings, std::move(*tcp), std::move(multicast), std::move(*sender)));
}

// `tcp_` is declared before `stream_` and therefore initialised first; the stream listener must
// come through the member, as the parameter is already moved from.
HybridTransportPlugin::HybridTransportPlugin(const HybridPluginSettings& settings,
                                             std::shared_ptr<tcp::TcpTransportPlugin> tcp,
                                             std::optional<udp::UDPListener> multicast,
                                             udp::UdpSender sender)
    : tcp_(std::move(tcp)),
      discovery_multicast_(multicast ? std::make_shared<udp::UDPListener>(std::move(*multicast))
                                     : nullptr),
      stream_(tcp_->take_stream_listener()),
      sender_(std::move(sender)),
      domain_id_(settings.domain_id),
      participant_id_(settings.participant_id) {}

IoResult<void> HybridTransportPlugin::send(std::span<const std::uint8_t> message,
                                           const SendDestination& destination) {
  if (const auto* multicast = std::get_if<SendDestination::Multicast>(&destination.form)) {
    (void)sender_.send_multicast(domain_id_, message);
    for (const common::SocketAddress& peer : multicast->peers) (void)sender_.send_to(peer, message);
    // Both kinds of UDP send drop their results: a failing peer does not stop the later ones, and
    // this form reports success regardless.
    return {};
  }
  const auto* network = std::get_if<SendDestination::NetworkLocator>(&destination.form);
  const types::Locator& locator =
      network ? network->locator : std::get<SendDestination::Locator>(destination.form).locator;
  if (!tcp_->supports_locator(locator)) {
    return tl::unexpected(unsupported_locator_kind(locator.kind));
  }
  // Passed on whole, so the TCP part can still tell the discovery form from the user form.
  return tcp_->send(message, destination);
}

std::optional<TransportListener> HybridTransportPlugin::take_discovery_multicast_listener() {
  std::shared_ptr<udp::UDPListener> listener = std::move(*discovery_multicast_.lock());
  if (!listener) return std::nullopt;
  return TransportListener{TransportListener::Udp{std::move(listener)}};
}

void HybridTransportPlugin::shutdown() {
  sender_.close();
  tcp_->shutdown();
  // Null when the listener was taken earlier; closing it is then left to its new holder.
  std::shared_ptr<udp::UDPListener> listener = std::move(*discovery_multicast_.lock());
  if (listener) listener->close();
  // Emptied under the lock but destroyed at the end of the function, after the lock is released.
  std::optional<TransportListener> stream = std::exchange(*stream_.lock(), std::nullopt);
}

}  // namespace zorvane::rtps::transport::hybrid
