/*
 * Ties one sending socket and up to three listeners into a transport. Creation makes the sender,
 * tries the multicast listener, then searches for a participant id whose two unicast ports are
 * free; that id later determines the announced locators. Each listener waits in its own locked
 * slot until a caller takes it or shutdown closes it. Sending is best effort for a multicast
 * destination and reports errors for a single locator.
 */
#include "rtps/transport/udp/udp_transport_plugin.hpp"

#include <algorithm>

#include "common/env.hpp"
#include "rtps/transport/locator_kinds.hpp"
#include "rtps/transport/udp/udp_ports.hpp"

namespace zorvane::rtps::transport::udp {
namespace {

// Turns an absent listener into a null pointer, which is how a slot says it is empty.
std::shared_ptr<UDPListener> shared_listener(std::optional<UDPListener> listener) {
  if (!listener) return nullptr;
  return std::make_shared<UDPListener>(std::move(*listener));
}

// The smaller of two known sizes, or whichever one is known: 4096 and 8192 give 4096, nothing and
// 8192 give 8192, and two unknowns give nothing.
std::optional<std::uint64_t> smaller_known(std::optional<std::uint64_t> a,
                                           std::optional<std::uint64_t> b) {
  if (a && b) return std::min(*a, *b);
  return a ? a : b;
}

std::optional<TransportListener> take_from(common::Mutexed<std::shared_ptr<UDPListener>>& slot) {
  // The pointer is moved out under the slot's lock, which leaves the slot null. Of two competing
  // callers one gets the listener and the other gets nothing.
  std::shared_ptr<UDPListener> listener = std::move(*slot.lock());
  if (!listener) return std::nullopt;
  return TransportListener{TransportListener::Udp{std::move(listener)}};
}

}  // namespace

// Members are initialised in the order the class declares them. The credit hint must stay ahead of
// the listener slots, because it reads the buffer sizes from listeners that the slots'
// initialisers then move away.
UdpTransportPlugin::UdpTransportPlugin(const UdpTransportConfig& config, UdpSender sender,
                                       std::optional<UDPListener> multicast,
                                       UnicastListeners unicast)
    : send_credit_hint_(smaller_known(unicast.metatraffic.receive_buffer_size(),
                                      unicast.user.receive_buffer_size())),
      addresses_(config.addresses),
      discovery_multicast_(shared_listener(std::move(multicast))),
      discovery_unicast_(shared_listener(std::move(unicast.metatraffic))),
      user_unicast_(shared_listener(std::move(unicast.user))),
      sender_(std::move(sender)),
      domain_id_(config.domain_id),
      participant_id_(unicast.participant_id) {}

IoResult<std::shared_ptr<UdpTransportPlugin>> UdpTransportPlugin::create(
    const UdpTransportConfig& config) {
  auto sender = UdpSender::create(config.unicast_bind_address, config.multicast_interface_address,
                                  config.multicast_ttl);
  if (!sender) return tl::unexpected(sender.error());
  std::optional<UDPListener> multicast;
  // A failure here is dropped on purpose: the participant still works over unicast, and taking the
  // multicast listener later yields nothing.
  if (auto listener = UDPListener::new_multicast(discovery_multicast_port(config.domain_id),
                                                 config.addresses)) {
    multicast = std::move(*listener);
  }
  auto unicast = bind_unicast_listeners(config.domain_id, config.start_participant_id,
                                        config.last_participant_id);
  if (!unicast) return tl::unexpected(unicast.error());
  // The constructor is private, so `std::make_shared` cannot reach it and the object is created
  // with `new`.
  return std::shared_ptr<UdpTransportPlugin>(new UdpTransportPlugin(
      config, std::move(*sender), std::move(multicast), std::move(*unicast)));
}

IoResult<void> UdpTransportPlugin::send(std::span<const std::uint8_t> message,
                                        const SendDestination& destination) {
  // The group gets the message first, then each listed peer gets its own copy by unicast. One
  // unreachable peer must not stop the rest, so each result is discarded and the call succeeds
  // even if no datagram left.
  if (const auto* multicast = std::get_if<SendDestination::Multicast>(&destination.form)) {
    (void)sender_.send_multicast(domain_id_, message);
    for (const common::SocketAddress& peer : multicast->peers) {
      (void)sender_.send_to(peer, message);
    }
    return {};
  }
  // Both single-target forms hold a locator and are treated alike from here on.
  const auto* network = std::get_if<SendDestination::NetworkLocator>(&destination.form);
  const types::Locator& locator =
      network ? network->locator : std::get<SendDestination::Locator>(destination.form).locator;
  if (!supports_locator(locator)) return tl::unexpected(unsupported_locator_kind(locator.kind));
  // A UDPv6 locator goes to the IPv4 address in its last four bytes: the socket is IPv4.
  const common::SocketAddressV4 target{locator.ipv4_octets(),
                                       static_cast<std::uint16_t>(locator.port & 0xffff)};
  auto sent = sender_.send_to(target, message);
  if (!sent) return tl::unexpected(sent.error());
  return {};
}

bool UdpTransportPlugin::supports_locator(const types::Locator& locator) const {
  return locator.kind == types::LOCATOR_KIND_UDPv4 || locator.kind == types::LOCATOR_KIND_UDPv6;
}

std::vector<types::Locator> UdpTransportPlugin::locators(std::uint16_t port) const {
  // An external address from the environment replaces the whole configured list, so exactly one
  // locator is announced.
  if (auto external = common::env_external_address()) {
    return {types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, *external, port)};
  }
  std::vector<types::Locator> out;
  for (const std::string& address : addresses_) {
    // Entries that are not IPv4 are skipped, so the result may be shorter than the list, or empty.
    if (auto ip = common::parse_ipv4(address)) {
      out.push_back(types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, *ip, port));
    }
  }
  return out;
}

// The port is computed from the ids with the same function the port search used to bind, so it
// matches the socket without asking the listener, which may already have been taken.
std::vector<types::Locator> UdpTransportPlugin::metatraffic_unicast_locators() const {
  return locators(metatraffic_unicast_port(domain_id_, participant_id_));
}

std::vector<types::Locator> UdpTransportPlugin::default_unicast_locators() const {
  return locators(user_unicast_port(domain_id_, participant_id_));
}

std::optional<TransportListener> UdpTransportPlugin::take_discovery_multicast_listener() {
  return take_from(discovery_multicast_);
}

std::optional<TransportListener> UdpTransportPlugin::take_discovery_unicast_listener() {
  return take_from(discovery_unicast_);
}

std::optional<TransportListener> UdpTransportPlugin::take_user_unicast_listener() {
  return take_from(user_unicast_);
}

// Closes the sender first, then the listeners nobody has taken; one already handed out is no
// longer in its slot and is left to its holder. Each pointer is moved to a local first, so `close`
// runs without the slot's lock, and a second call finds the slots empty.
void UdpTransportPlugin::shutdown() {
  sender_.close();
  for (ListenerSlot* slot : {&discovery_multicast_, &discovery_unicast_, &user_unicast_}) {
    std::shared_ptr<UDPListener> listener = std::move(*slot->lock());
    if (listener) listener->close();
  }
}

}  // namespace zorvane::rtps::transport::udp
