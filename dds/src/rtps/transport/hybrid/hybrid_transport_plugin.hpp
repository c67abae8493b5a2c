#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/transport/tcp/tcp_transport_plugin.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "rtps/transport/udp/udp_sender.hpp"

namespace zorvane::rtps::transport::hybrid {

struct HybridPluginSettings {
  std::uint32_t domain_id = 0;
  std::uint32_t participant_id = 0;
  std::string unicast_bind_address = "0.0.0.0";
  std::string multicast_interface_address = "127.0.0.1";
  std::vector<std::string> addresses;
  tcp::TcpConfig config;
  std::uint8_t multicast_ttl = 1;
};

// Discovery by UDP multicast, everything else over TCP: a TCP transport (on a port the system
// chooses unless a bind port is given, accepting undefined peers, without TLS) with a UDP
// sender for the SPDP announcements and the domain's discovery multicast listener. Announces
// only TCP locators. Thread-safe.
class HybridTransportPlugin final : public TransportPlugin {
 public:
  // The UDP sender's or the TCP part's error; a multicast listener that cannot be made leaves
  // discovery by multicast out, silently.
  static IoResult<std::shared_ptr<HybridTransportPlugin>> create(
      const HybridPluginSettings& settings);

  IoResult<void> send(std::span<const std::uint8_t> message,
                      const SendDestination& destination) override;
  bool supports_locator(const types::Locator& locator) const override {
    return tcp_->supports_locator(locator);
  }
  std::vector<types::Locator> metatraffic_unicast_locators() const override {
    return tcp_->metatraffic_unicast_locators();
  }
  std::vector<types::Locator> default_unicast_locators() const override {
    return tcp_->default_unicast_locators();
  }
  std::optional<std::uint64_t> send_credit_hint() const override {
    return tcp_->send_credit_hint();
  }
  std::optional<TransportListener> take_discovery_multicast_listener() override;
  std::optional<TransportListener> take_discovery_unicast_listener() override {
    return std::nullopt;
  }
  std::optional<TransportListener> take_user_unicast_listener() override { return std::nullopt; }
  std::optional<TransportListener> take_stream_listener() override {
    return std::exchange(*stream_.lock(), std::nullopt);
  }
  std::uint16_t sender_port() const override { return sender_.local_port(); }
  std::optional<std::uint16_t> stream_port() const override { return tcp_->stream_port(); }
  std::uint32_t participant_id() const override { return participant_id_; }
  void shutdown() override;
  void remove_remote_locators(std::span<const types::Locator> locators) override {
    tcp_->remove_remote_locators(locators);
  }

 private:
  HybridTransportPlugin(const HybridPluginSettings& settings,
                        std::shared_ptr<tcp::TcpTransportPlugin> tcp,
                        std::optional<udp::UDPListener> multicast, udp::UdpSender sender);

  std::shared_ptr<tcp::TcpTransportPlugin> tcp_;
  common::Mutexed<std::shared_ptr<udp::UDPListener>> discovery_multicast_;
  common::Mutexed<std::optional<TransportListener>> stream_;
  udp::UdpSender sender_;
  std::uint32_t domain_id_;
  std::uint32_t participant_id_;
};

}  // namespace zorvane::rtps::transport::hybrid
