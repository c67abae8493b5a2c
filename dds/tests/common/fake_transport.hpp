#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::test_support {

// A transport that sends nothing: it records every send and every removal of remote
// locators, has no listeners and answers the locators it was given.
struct FakeTransport : rtps::transport::TransportPlugin {
  struct Sent {
    std::vector<std::uint8_t> message;
    rtps::transport::SendDestination destination;
  };

  rtps::transport::IoResult<void> send(
      std::span<const std::uint8_t> message,
      const rtps::transport::SendDestination& destination) override {
    std::lock_guard lock(mutex);
    sent.push_back({{message.begin(), message.end()}, destination});
    return {};
  }
  bool supports_locator(const rtps::types::Locator& locator) const override {
    return locator.kind == rtps::types::LOCATOR_KIND_UDPv4 ||
           locator.kind == rtps::types::LOCATOR_KIND_UDPv6;
  }
  std::vector<rtps::types::Locator> metatraffic_unicast_locators() const override {
    return metatraffic;
  }
  std::vector<rtps::types::Locator> default_unicast_locators() const override { return user; }
  std::optional<std::uint64_t> send_credit_hint() const override { return std::nullopt; }
  std::optional<rtps::transport::TransportListener> take_discovery_multicast_listener() override {
    return std::nullopt;
  }
  std::optional<rtps::transport::TransportListener> take_discovery_unicast_listener() override {
    return std::nullopt;
  }
  std::optional<rtps::transport::TransportListener> take_user_unicast_listener() override {
    return std::nullopt;
  }
  std::optional<rtps::transport::TransportListener> take_stream_listener() override {
    return std::nullopt;
  }
  std::uint16_t sender_port() const override { return 0; }
  std::optional<std::uint16_t> stream_port() const override { return std::nullopt; }
  std::uint32_t participant_id() const override { return 0; }
  void shutdown() override {}
  void remove_remote_locators(std::span<const rtps::types::Locator> locators) override {
    std::lock_guard lock(mutex);
    forgotten.emplace_back(locators.begin(), locators.end());
  }

  std::vector<rtps::types::Locator> metatraffic;
  std::vector<rtps::types::Locator> user;
  std::mutex mutex;
  std::vector<Sent> sent;
  std::vector<std::vector<rtps::types::Locator>> forgotten;
};

}  // namespace zorvane::test_support
