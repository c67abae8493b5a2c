#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "rtps/transport/udp/udp_listener.hpp"
#include "rtps/transport/udp/udp_sender.hpp"
#include "rtps/transport/udp/unicast_port_search.hpp"

namespace zorvane::rtps::transport::udp {

// What a UDP transport is made from: the network context's addresses and the TTL the DCPS
// bridge chose.
struct UdpTransportConfig {
  std::uint32_t domain_id = 0;
  std::uint32_t start_participant_id = 0;
  std::string unicast_bind_address = "0.0.0.0";
  std::string multicast_interface_address = "127.0.0.1";
  // Announced in the locators; the discovery group is joined on each IPv4 one.
  std::vector<std::string> addresses;
  std::uint8_t multicast_ttl = 1;
  // Where the port search gives up.
  std::uint32_t last_participant_id = kLastParticipantId;
};

// RTPS over UDP/IPv4, one message per datagram: one sending socket for everything the
// participant sends, and three receiving sockets (discovery multicast, discovery unicast, user
// unicast) handed once each to the listening threads. Thread-safe: sends serialise on the
// sender's mutex, each listener slot has its own.
class UdpTransportPlugin final : public TransportPlugin {
 public:
  // Fails when the sender cannot be made or no participant id gets its two unicast ports; a
  // multicast listener that cannot be made leaves its slot empty.
  static IoResult<std::shared_ptr<UdpTransportPlugin>> create(const UdpTransportConfig& config);

  IoResult<void> send(std::span<const std::uint8_t> message,
                      const SendDestination& destination) override;
  bool supports_locator(const types::Locator& locator) const override;
  std::vector<types::Locator> metatraffic_unicast_locators() const override;
  std::vector<types::Locator> default_unicast_locators() const override;
  std::optional<std::uint64_t> send_credit_hint() const override { return send_credit_hint_; }
  std::optional<TransportListener> take_discovery_multicast_listener() override;
  std::optional<TransportListener> take_discovery_unicast_listener() override;
  std::optional<TransportListener> take_user_unicast_listener() override;
  std::optional<TransportListener> take_stream_listener() override { return std::nullopt; }
  std::uint16_t sender_port() const override { return sender_.local_port(); }
  std::optional<std::uint16_t> stream_port() const override { return std::nullopt; }
  std::uint32_t participant_id() const override { return participant_id_; }
  void shutdown() override;
  void remove_remote_locators(std::span<const types::Locator>) override {}

 private:
  using ListenerSlot = common::Mutexed<std::shared_ptr<UDPListener>>;

  UdpTransportPlugin(const UdpTransportConfig& config, UdpSender sender,
                     std::optional<UDPListener> multicast, UnicastListeners unicast);

  std::vector<types::Locator> locators(std::uint16_t port) const;

  std::optional<std::uint64_t> send_credit_hint_;
  std::vector<std::string> addresses_;
  ListenerSlot discovery_multicast_;
  ListenerSlot discovery_unicast_;
  ListenerSlot user_unicast_;
  UdpSender sender_;
  std::uint32_t domain_id_;
  std::uint32_t participant_id_;
};

}  // namespace zorvane::rtps::transport::udp
