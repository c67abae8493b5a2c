#pragma once

// Test decorators of a participant's transport: a plugin that forwards every operation to the
// real one, for a test to override the operations it shapes (usually `send`), and a logic
// factory that hands the protocol logics it chooses such a decorator instead of the real
// transport.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "rtps/logic/logic_factory.hpp"
#include "rtps/transport/transport_plugin.hpp"

namespace zorvane::rtps::transport::decorators {

// Forwards every operation to `inner`. Thread-safe as the inner plugin is.
class ForwardingTransport : public TransportPlugin {
 public:
  explicit ForwardingTransport(std::shared_ptr<TransportPlugin> inner) : inner_(std::move(inner)) {}

  IoResult<void> send(std::span<const std::uint8_t> message,
                      const SendDestination& destination) override {
    return inner_->send(message, destination);
  }
  bool supports_locator(const types::Locator& locator) const override {
    return inner_->supports_locator(locator);
  }
  std::vector<types::Locator> metatraffic_unicast_locators() const override {
    return inner_->metatraffic_unicast_locators();
  }
  std::vector<types::Locator> default_unicast_locators() const override {
    return inner_->default_unicast_locators();
  }
  std::optional<std::uint64_t> send_credit_hint() const override {
    return inner_->send_credit_hint();
  }
  std::optional<TransportListener> take_discovery_multicast_listener() override {
    return inner_->take_discovery_multicast_listener();
  }
  std::optional<TransportListener> take_discovery_unicast_listener() override {
    return inner_->take_discovery_unicast_listener();
  }
  std::optional<TransportListener> take_user_unicast_listener() override {
    return inner_->take_user_unicast_listener();
  }
  std::optional<TransportListener> take_stream_listener() override {
    return inner_->take_stream_listener();
  }
  std::uint16_t sender_port() const override { return inner_->sender_port(); }
  std::optional<std::uint16_t> stream_port() const override { return inner_->stream_port(); }
  std::uint32_t participant_id() const override { return inner_->participant_id(); }
  void shutdown() override { inner_->shutdown(); }
  void remove_remote_locators(std::span<const types::Locator> locators) override {
    inner_->remove_remote_locators(locators);
  }

  const std::shared_ptr<TransportPlugin>& inner() const { return inner_; }

 private:
  const std::shared_ptr<TransportPlugin> inner_;
};

// The protocol logics a decorating factory can reach.
enum class LogicRole : std::uint8_t { Spdp, Sedp, User, Wlp };

// Makes the real logics of one participant, each given what `decorate` answers for its role
// and the participant's transport (by default the transport itself). Not thread-safe: one
// wiring at a time, as the real factory.
class DecoratingLogicFactory : public entities::ports::ProtocolLogicFactory {
 public:
  std::shared_ptr<entities::ports::SpdpLogic> make_spdp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<TransportPlugin>& transport,
      std::vector<common::SocketAddress> initial_peers) override {
    return real_.make_spdp_logic(participant, decorate(LogicRole::Spdp, transport),
                                 std::move(initial_peers));
  }
  std::shared_ptr<entities::ports::SedpLogic> make_sedp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<TransportPlugin>& transport) override {
    return real_.make_sedp_logic(participant, decorate(LogicRole::Sedp, transport));
  }
  std::shared_ptr<entities::ports::UserLogic> make_user_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<TransportPlugin>& transport) override {
    return real_.make_user_logic(participant, decorate(LogicRole::User, transport));
  }
  std::shared_ptr<entities::ports::WlpLogic> make_wlp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<TransportPlugin>& transport) override {
    return real_.make_wlp_logic(participant, decorate(LogicRole::Wlp, transport));
  }

 protected:
  virtual std::shared_ptr<TransportPlugin> decorate(
      LogicRole /*role*/, const std::shared_ptr<TransportPlugin>& transport) {
    return transport;
  }

 private:
  logic::LogicFactory real_;
};

}  // namespace zorvane::rtps::transport::decorators
