#pragma once

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <variant>
#include <vector>

#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::test_support {

// A transport that sends nothing: it records every send and every removal of remote
// locators, has no listeners and answers the locators it was given. A test may script which
// locator kinds it serves and which destinations fail.
struct FakeTransport : rtps::transport::TransportPlugin {
  struct Failure {
    types::Locator locator;
    rtps::transport::IoError error;
  };

  struct Sent {
    std::vector<std::uint8_t> message;
    rtps::transport::SendDestination destination;
  };

  rtps::transport::IoResult<void> send(
      std::span<const std::uint8_t> message,
      const rtps::transport::SendDestination& destination) override {
    std::lock_guard lock(mutex);
    // Failed sends are recorded too, so a test sees every attempt in order.
    sent.push_back({{message.begin(), message.end()}, destination});
    if (const auto* to =
            std::get_if<rtps::transport::SendDestination::Locator>(&destination.form)) {
      for (const Failure& failure : failures) {
        if (failure.locator == to->locator) return tl::unexpected(failure.error);
      }
    }
    return {};
  }
  bool supports_locator(const types::Locator& locator) const override {
    if (supported_kinds) {
      return std::find(supported_kinds->begin(), supported_kinds->end(), locator.kind) !=
             supported_kinds->end();
    }
    return locator.kind == types::LOCATOR_KIND_UDPv4 || locator.kind == types::LOCATOR_KIND_UDPv6;
  }
  std::vector<types::Locator> metatraffic_unicast_locators() const override { return metatraffic; }
  std::vector<types::Locator> default_unicast_locators() const override { return user; }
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
  void remove_remote_locators(std::span<const types::Locator> locators) override {
    std::lock_guard lock(mutex);
    forgotten.emplace_back(locators.begin(), locators.end());
  }

  std::vector<types::Locator> metatraffic;
  std::vector<types::Locator> user;
  std::mutex mutex;
  std::vector<Sent> sent;
  std::vector<std::vector<types::Locator>> forgotten;
  // The locator kinds served; UDPv4 and UDPv6 when unset.
  std::optional<std::vector<std::int32_t>> supported_kinds;
  // Sends to these locators (user-class destinations) fail with the given error.
  std::vector<Failure> failures;
};

}  // namespace zorvane::test_support
