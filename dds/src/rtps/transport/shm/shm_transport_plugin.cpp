/*
 * Sends each message either into the host's shared ring or through the wrapped UDP transport,
 * chosen by the kind of the destination locator. `create` starts UDP first, as its failure ends
 * the creation, then maps the segment twice, for the writer kept here and for the listener. The
 * listener waits in its slot until the user listener is taken, when it is joined to the UDP
 * socket. `shutdown` empties the writer and listener slots, while `segment_` stays mapped until
 * the plugin is destroyed.
 */
#include "rtps/transport/shm/shm_transport_plugin.hpp"

#include <string_view>
#include <utility>

#include "common/log.hpp"

namespace zorvane::rtps::transport::shm {

ShmTransportPlugin::ShmTransportPlugin(std::optional<ShmSegment> segment,
                                       std::shared_ptr<udp::UdpTransportPlugin> udp,
                                       std::shared_ptr<ShmListener> listener)
    : segment_(std::move(segment)), udp_(std::move(udp)), shm_listener_(std::move(listener)) {
  // Reads the member, since the parameter has been moved from. `segment_` is declared before
  // `ring_` and so destroyed after it: the writer goes before the mapping does.
  if (segment_) ring_.lock()->emplace(segment_->ring());
}

namespace {

constexpr std::string_view kPluginTarget = "zorvane::rtps::transport::shm::shm_transport_plugin";

// The writer's and the listener's mappings of the segment, both or neither: a participant
// that cannot read the ring must not invite peers to write there.
struct Mappings {
  std::optional<ShmSegment> writer;
  std::optional<ShmSegment> listener;
};

Mappings map_segment(const std::string& name, std::uint64_t capacity) {
  auto writer = ShmSegment::create_or_open(name, capacity, true);
  std::optional<IoError> failure;
  if (writer) {
    // The writer's mapping keeps the name on this very segment.
    auto listener = ShmSegment::create_or_open(name, capacity, false);
    if (listener) return {std::move(*writer), std::move(*listener)};
    failure = listener.error();
  } else {
    failure = writer.error();
  }
  ZORVANE_LOG_ERROR(kPluginTarget,
                    "[ShmTransportPlugin] Shared-memory segment /{} cannot be used: {}. User "
                    "traffic goes over UDP.",
                    name, failure->to_string());
  // When only the listener's mapping failed, the writer's is released on this return as well,
  // which keeps the pair both or neither.
  return {};
}

}  // namespace

IoResult<std::shared_ptr<ShmTransportPlugin>> ShmTransportPlugin::create(
    const ShmTransportConfig& config) {
  const std::string name =
      config.segment_name.empty() ? shm_segment_name(config.udp.domain_id) : config.segment_name;
  auto udp = udp::UdpTransportPlugin::create(config.udp);
  if (!udp) return tl::unexpected(udp.error());
  // Empty mappings are not an error here: the plugin is built with no ring writer and the listener
  // gets no segment.
  Mappings mappings = map_segment(name, config.ring_capacity);
  auto listener = std::make_shared<ShmListener>(config.udp.domain_id, std::move(mappings.listener));
  // The constructor is private, out of reach of `std::make_shared`.
  return std::shared_ptr<ShmTransportPlugin>(
      new ShmTransportPlugin(std::move(mappings.writer), std::move(*udp), std::move(listener)));
}

IoResult<void> ShmTransportPlugin::send(std::span<const std::uint8_t> message,
                                        const SendDestination& destination) {
  // Null for a destination that is not in locator form, which therefore goes to UDP.
  const auto* user = std::get_if<SendDestination::Locator>(&destination.form);
  if (user == nullptr || user->locator.kind != types::LOCATOR_KIND_SHM) {
    return udp_->send(message, destination);
  }
  // The locator only names a participant of this host: every one of them reads the ring.
  auto ring = ring_.lock();
  // Empty when no segment was mapped, and again after `shutdown`. The lock is held through the
  // write, so a concurrent `shutdown` waits for it to finish.
  if (!*ring) return io_fail(IoErrorKind::NotConnected, "SHM not initialized");
  auto written = (*ring)->write(message);
  if (!written) {
    return io_fail(IoErrorKind::Other, std::string(ring_buffer_error_text(written.error())));
  }
  return {};
}

bool ShmTransportPlugin::supports_locator(const types::Locator& locator) const {
  // Needs no lock: `segment_` is not changed after construction.
  if (locator.kind == types::LOCATOR_KIND_SHM) return segment_.has_value();
  return udp_->supports_locator(locator);
}

std::vector<types::Locator> ShmTransportPlugin::default_unicast_locators() const {
  std::vector<types::Locator> out;
  // UDP locators A and B give shared A, UDP A, shared B, UDP B.
  for (const types::Locator& udp : udp_->default_unicast_locators()) {
    if (segment_) {
      types::Locator shared = udp;
      shared.kind = types::LOCATOR_KIND_SHM;
      out.push_back(shared);
    }
    out.push_back(udp);
  }
  return out;
}

std::optional<TransportListener> ShmTransportPlugin::take_user_unicast_listener() {
  auto taken = udp_->take_user_unicast_listener();
  if (!taken) return std::nullopt;
  // Moving out leaves the slot null, so the ring listener is handed out at most once.
  std::shared_ptr<ShmListener> listener = std::move(*shm_listener_.lock());
  if (!listener) return taken;
  listener->set_socket(std::get<TransportListener::Udp>(taken->form).listener);
  return TransportListener{TransportListener::Shm{std::move(listener)}};
}

void ShmTransportPlugin::shutdown() {
  udp_->shutdown();
  ring_.lock()->reset();
  // Drops only the slot's reference; a listener already taken lives on with its holder.
  shm_listener_.lock()->reset();
}

bool ShmTransportPlugin::has_ring() const { return ring_.lock()->has_value(); }

}  // namespace zorvane::rtps::transport::shm
