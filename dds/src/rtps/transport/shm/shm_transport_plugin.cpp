#include "rtps/transport/shm/shm_transport_plugin.hpp"

namespace zorvane::rtps::transport::shm {

ShmTransportPlugin::ShmTransportPlugin(std::optional<ShmSegment> segment,
                                       std::shared_ptr<udp::UdpTransportPlugin> udp,
                                       std::shared_ptr<ShmListener> listener)
    : segment_(std::move(segment)), udp_(std::move(udp)), shm_listener_(std::move(listener)) {
  if (segment_) ring_.lock()->emplace(segment_->ring());
}

IoResult<std::shared_ptr<ShmTransportPlugin>> ShmTransportPlugin::create(
    const ShmTransportConfig& config) {
  const std::string name =
      config.segment_name.empty() ? shm_segment_name(config.udp.domain_id) : config.segment_name;
  std::optional<ShmSegment> segment;
  if (auto opened = ShmSegment::create_or_open(name, config.ring_capacity, true)) {
    segment.emplace(std::move(*opened));
  }
  auto udp = udp::UdpTransportPlugin::create(config.udp);
  if (!udp) return tl::unexpected(udp.error());
  auto listener = std::make_shared<ShmListener>(config.udp.domain_id, name, config.ring_capacity);
  return std::shared_ptr<ShmTransportPlugin>(
      new ShmTransportPlugin(std::move(segment), std::move(*udp), std::move(listener)));
}

IoResult<void> ShmTransportPlugin::send(std::span<const std::uint8_t> message,
                                        const SendDestination& destination) {
  const auto* user = std::get_if<SendDestination::Locator>(&destination.form);
  if (user == nullptr || user->locator.kind != types::LOCATOR_KIND_SHM) {
    return udp_->send(message, destination);
  }
  // The locator only names a participant of this host: every one of them reads the ring.
  auto ring = ring_.lock();
  if (!*ring) return io_fail(IoErrorKind::NotConnected, "SHM not initialized");
  auto written = (*ring)->write(message);
  if (!written) {
    return io_fail(IoErrorKind::Other, std::string(ring_buffer_error_text(written.error())));
  }
  return {};
}

bool ShmTransportPlugin::supports_locator(const types::Locator& locator) const {
  return locator.kind == types::LOCATOR_KIND_SHM || udp_->supports_locator(locator);
}

std::vector<types::Locator> ShmTransportPlugin::default_unicast_locators() const {
  std::vector<types::Locator> out;
  for (const types::Locator& udp : udp_->default_unicast_locators()) {
    types::Locator shared = udp;
    shared.kind = types::LOCATOR_KIND_SHM;
    out.push_back(shared);
    out.push_back(udp);
  }
  return out;
}

std::optional<TransportListener> ShmTransportPlugin::take_user_unicast_listener() {
  auto taken = udp_->take_user_unicast_listener();
  if (!taken) return std::nullopt;
  std::shared_ptr<ShmListener> listener = std::move(*shm_listener_.lock());
  if (!listener) return taken;
  listener->set_socket(std::get<TransportListener::Udp>(taken->form).listener);
  return TransportListener{TransportListener::Shm{std::move(listener)}};
}

void ShmTransportPlugin::shutdown() {
  udp_->shutdown();
  ring_.lock()->reset();
  shm_listener_.lock()->reset();
}

bool ShmTransportPlugin::has_ring() const { return ring_.lock()->has_value(); }

}  // namespace zorvane::rtps::transport::shm
