#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/ip_address.hpp"
#include "common/mutexed.hpp"
#include "rtps/transport/tcp/tcp_config.hpp"
#include "rtps/transport/tcp/tcp_listener.hpp"
#include "rtps/transport/tcp/tcp_sender.hpp"
#include "rtps/transport/tcp/tcp_shared_state.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::transport::tcp {

// What a TCP transport is made from.
struct TcpPluginSettings {
  std::uint32_t domain_id = 0;
  std::uint32_t participant_id = 0;
  std::string unicast_bind_address = "0.0.0.0";
  std::vector<std::string> addresses;
  std::shared_ptr<const tls::TlsConfig> tls;
  TcpConfig config;
};

// RTPS over TCP, optionally under TLS: one listening port per participant (7400 + 250 x
// domain unless a bind port is given), every message framed, one cached outgoing connection
// per peer. The listener leaves once, to the stream listening thread. Thread-safe.
class TcpTransportPlugin final : public TransportPlugin {
 public:
  // 712 "Failed to bind TCP listener on port <p> (domain=<d>): <error>" when the listening
  // socket (or the TLS server side) cannot be set up.
  static IoResult<std::shared_ptr<TcpTransportPlugin>> create(const TcpPluginSettings& settings);

  IoResult<void> send(std::span<const std::uint8_t> message,
                      const SendDestination& destination) override;
  bool supports_locator(const types::Locator& locator) const override;
  std::vector<types::Locator> metatraffic_unicast_locators() const override { return locators(); }
  std::vector<types::Locator> default_unicast_locators() const override { return locators(); }
  std::optional<std::uint64_t> send_credit_hint() const override { return 4294967295u; }
  std::optional<TransportListener> take_discovery_multicast_listener() override {
    return std::nullopt;
  }
  std::optional<TransportListener> take_discovery_unicast_listener() override {
    return std::nullopt;
  }
  std::optional<TransportListener> take_user_unicast_listener() override { return std::nullopt; }
  std::optional<TransportListener> take_stream_listener() override;
  std::uint16_t sender_port() const override { return port_; }
  std::optional<std::uint16_t> stream_port() const override { return port_; }
  std::uint32_t participant_id() const override { return participant_id_; }
  void shutdown() override;
  void remove_remote_locators(std::span<const types::Locator> locators) override;

  const std::shared_ptr<TcpSender>& sender() const { return sender_; }
  const std::shared_ptr<TcpSharedState>& shared() const { return shared_; }

 private:
  TcpTransportPlugin(const TcpPluginSettings& settings, TcpListener listener);

  std::vector<types::Locator> locators() const;

  std::vector<std::string> addresses_;
  std::optional<common::SocketAddress> public_address_;
  std::shared_ptr<TcpSharedState> shared_;
  std::shared_ptr<TcpSender> sender_;
  common::Mutexed<std::optional<TcpListener>> listener_;
  std::uint32_t participant_id_;
  std::uint16_t port_;
};

}  // namespace zorvane::rtps::transport::tcp
