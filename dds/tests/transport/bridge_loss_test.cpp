// Participant discovery when the first announcements are lost: the periodic announcement has to
// carry it. The loss sits in a transport decorator the test hands to the protocol logics.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/logic/logic_factory.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::Clock;
using dcps::infrastructure::qos::DomainParticipantQos;
using std::chrono::milliseconds;
using transport::TransportPlugin;

constexpr std::size_t kLossHeaderSize = 20;
constexpr std::uint8_t kLossDataId = 0x15;
constexpr std::uint8_t kLossSpdpWriterId[4] = {0x00, 0x01, 0x00, 0xc2};

// Whether a message carries a DATA of the SPDP announcer: the submessages are walked by their
// headers, the writer id sits 12 bytes into a DATA.
bool carries_spdp_data(std::span<const std::uint8_t> message) {
  std::size_t at = kLossHeaderSize;
  while (at + 4 <= message.size()) {
    const std::uint8_t id = message[at];
    const bool little = (message[at + 1] & 0x01) != 0;
    const std::size_t length = little ? (message[at + 2] | (message[at + 3] << 8))
                                      : ((message[at + 2] << 8) | message[at + 3]);
    if (id == kLossDataId && at + 16 <= message.size() &&
        std::equal(std::begin(kLossSpdpWriterId), std::end(kLossSpdpWriterId),
                   message.begin() + static_cast<std::ptrdiff_t>(at + 12))) {
      return true;
    }
    at += 4 + length;
  }
  return false;
}

// Forwards every operation to the participant's real transport, except that the first
// `drops` sends carrying SPDP DATA are dropped (reported as sent, as a lost datagram is).
class LossyTransport final : public TransportPlugin {
 public:
  LossyTransport(std::shared_ptr<TransportPlugin> inner, int drops)
      : inner_(std::move(inner)), drops_left_(drops) {}

  transport::IoResult<void> send(std::span<const std::uint8_t> message,
                                 const transport::SendDestination& destination) override {
    if (carries_spdp_data(message) && drops_left_.fetch_sub(1) > 0) {
      ++dropped_;
      return {};
    }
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
  std::optional<transport::TransportListener> take_discovery_multicast_listener() override {
    return inner_->take_discovery_multicast_listener();
  }
  std::optional<transport::TransportListener> take_discovery_unicast_listener() override {
    return inner_->take_discovery_unicast_listener();
  }
  std::optional<transport::TransportListener> take_user_unicast_listener() override {
    return inner_->take_user_unicast_listener();
  }
  std::optional<transport::TransportListener> take_stream_listener() override {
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
  int dropped() const { return dropped_.load(); }

 private:
  const std::shared_ptr<TransportPlugin> inner_;
  std::atomic<int> drops_left_;
  std::atomic<int> dropped_{0};
};

// The real logics of one participant, every one of them sending through one lossy decorator
// of the transport it is given.
class LossyLogicFactory final : public entities::ports::ProtocolLogicFactory {
 public:
  explicit LossyLogicFactory(int drops) : drops_(drops) {}

  std::shared_ptr<entities::ports::SpdpLogic> make_spdp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<TransportPlugin>& transport,
      std::vector<common::SocketAddress> initial_peers) override {
    return real_.make_spdp_logic(participant, wrap(transport), std::move(initial_peers));
  }
  std::shared_ptr<entities::ports::SedpLogic> make_sedp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<TransportPlugin>& transport) override {
    return real_.make_sedp_logic(participant, wrap(transport));
  }
  std::shared_ptr<entities::ports::UserLogic> make_user_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<TransportPlugin>& transport) override {
    return real_.make_user_logic(participant, wrap(transport));
  }
  std::shared_ptr<entities::ports::WlpLogic> make_wlp_logic(
      const std::shared_ptr<entities::participant::RtpsParticipant>& participant,
      const std::shared_ptr<TransportPlugin>& transport) override {
    return real_.make_wlp_logic(participant, wrap(transport));
  }

  int dropped() const { return lossy_ ? lossy_->dropped() : 0; }

 private:
  std::shared_ptr<TransportPlugin> wrap(const std::shared_ptr<TransportPlugin>& transport) {
    if (!lossy_ || lossy_->inner() != transport) {
      lossy_ = std::make_shared<LossyTransport>(transport, drops_);
    }
    return lossy_;
  }

  logic::LogicFactory real_;
  const int drops_;
  std::shared_ptr<LossyTransport> lossy_;
};

constexpr int kDroppedAnnouncements = 2;

std::string discover_through_loss() {
  LossyLogicFactory a_logics(kDroppedAnnouncements);
  LossyLogicFactory b_logics(kDroppedAnnouncements);
  auto a = DcpsBridge::create(0, DomainParticipantQos{}, a_logics);
  auto b = DcpsBridge::create(0, DomainParticipantQos{}, b_logics);
  if (!a || !b) return "create failed";
  const auto started = Clock::now();
  if (!(*a)->start() || !(*b)->start()) return "start failed";
  // The announcements at start and one period (2 s) later are lost; the third of each, two
  // periods on, is the first that can be heard.
  const bool found = bridge_testing::within(milliseconds(8000), [&] {
    return bridge_testing::knows(**a, **b) && bridge_testing::knows(**b, **a);
  });
  const auto took = bridge_testing::since(started);
  if (!found) return "no discovery within 8 s";
  if (took < milliseconds(3500)) {
    return "discovered after " + std::to_string(took.count()) +
           " ms, before a sent announcement could have made it";
  }
  if (a_logics.dropped() != kDroppedAnnouncements || b_logics.dropped() != kDroppedAnnouncements) {
    return "dropped " + std::to_string(a_logics.dropped()) + " and " +
           std::to_string(b_logics.dropped());
  }
  if (!(*a)->shutdown() || !(*b)->shutdown()) return "shutdown failed";
  return "ok";
}

TEST(BridgeDiscoveryUnderLoss, PeriodicAnnouncementFindsThePeerAfterTheFirstOnesAreLost) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      bridge_testing::run_in_private_network({}, dir.path(), discover_through_loss));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
