#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/transport/shm/ring_buffer.hpp"
#include "rtps/transport/shm/shm_listener.hpp"
#include "rtps/transport/shm/shm_segment.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "rtps/transport/udp/udp_transport_plugin.hpp"

namespace zorvane::rtps::transport::shm {

struct ShmTransportConfig {
  udp::UdpTransportConfig udp;
  // The data area of a segment this participant creates; an existing one keeps its own.
  std::uint64_t ring_capacity = 0;
  // The segment's name; empty for the domain's own (shm_segment_name). Tests give their own.
  std::string segment_name;
};

// The UDP transport with one addition: user traffic towards shared-memory locators (kind 16)
// goes into the domain's ring on this host, which every participant of the domain here reads
// with its user UDP socket. Discovery stays on UDP. Without a usable segment (logged) it is the
// UDP transport alone: it announces and serves no shared-memory locator, so that peers and its
// own writers use UDP, and shared-memory sends fail with `NotConnected` "SHM not initialized".
// Thread-safe: ring writes serialise on the ring's mutex, the UDP side is the UDP plugin's.
class ShmTransportPlugin final : public TransportPlugin {
 public:
  // Fails as the UDP transport fails; a segment that cannot be created or opened only leaves
  // the ring out, with an error logged.
  static IoResult<std::shared_ptr<ShmTransportPlugin>> create(const ShmTransportConfig& config);

  IoResult<void> send(std::span<const std::uint8_t> message,
                      const SendDestination& destination) override;
  bool supports_locator(const types::Locator& locator) const override;
  std::vector<types::Locator> metatraffic_unicast_locators() const override {
    return udp_->metatraffic_unicast_locators();
  }
  // For each address, the shared-memory locator (with a segment), then the UDPv4 one, both at
  // the user port.
  std::vector<types::Locator> default_unicast_locators() const override;
  std::optional<std::uint64_t> send_credit_hint() const override { return std::nullopt; }
  std::optional<TransportListener> take_discovery_multicast_listener() override {
    return udp_->take_discovery_multicast_listener();
  }
  std::optional<TransportListener> take_discovery_unicast_listener() override {
    return udp_->take_discovery_unicast_listener();
  }
  // The user UDP socket together with the ring reader (`Shm`), or the socket alone (`Udp`)
  // once the shared-memory listener is gone.
  std::optional<TransportListener> take_user_unicast_listener() override;
  std::optional<TransportListener> take_stream_listener() override { return std::nullopt; }
  std::uint16_t sender_port() const override { return udp_->sender_port(); }
  std::optional<std::uint16_t> stream_port() const override { return std::nullopt; }
  std::uint32_t participant_id() const override { return udp_->participant_id(); }
  void shutdown() override;
  void remove_remote_locators(std::span<const types::Locator>) override {}

  // True while the ring can be written.
  bool has_ring() const;

 private:
  ShmTransportPlugin(std::optional<ShmSegment> segment,
                     std::shared_ptr<udp::UdpTransportPlugin> udp,
                     std::shared_ptr<ShmListener> listener);

  std::optional<ShmSegment> segment_;
  mutable common::Mutexed<std::optional<RingBufferWriter>> ring_;
  std::shared_ptr<udp::UdpTransportPlugin> udp_;
  common::Mutexed<std::shared_ptr<ShmListener>> shm_listener_;
};

}  // namespace zorvane::rtps::transport::shm
