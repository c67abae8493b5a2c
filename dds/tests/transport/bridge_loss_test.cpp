// Participant discovery when the first announcements are lost: the periodic announcement has to
// carry it. The loss sits in a transport decorator the test hands to the protocol logics.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include <gtest/gtest.h>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/transport/transport_plugin.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/forwarding_transport.hpp"
#include "transport/submessage_walk.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::Clock;
using infrastructure::qos::DomainParticipantQos;
using std::chrono::milliseconds;
namespace decorators = transport::decorators;
using transport::TransportPlugin;

constexpr std::uint8_t kLossDataId = 0x15;
constexpr std::uint8_t kLossSpdpWriterId[4] = {0x00, 0x01, 0x00, 0xc2};

// Whether a message carries a DATA of the SPDP announcer: its writer id sits 12 bytes into a
// DATA.
bool carries_spdp_data(std::span<const std::uint8_t> message) {
  bool found = false;
  decorators::for_each_submessage(message, [&](std::uint8_t id, auto submessage) {
    found = id == kLossDataId && submessage.size() >= 16 &&
            std::equal(std::begin(kLossSpdpWriterId), std::end(kLossSpdpWriterId),
                       submessage.begin() + 12);
    return !found;
  });
  return found;
}

// The participant's real transport, except that the first `drops` sends carrying SPDP DATA
// are dropped (reported as sent, as a lost datagram is).
class LossyTransport final : public decorators::ForwardingTransport {
 public:
  LossyTransport(std::shared_ptr<TransportPlugin> inner, int drops)
      : ForwardingTransport(std::move(inner)), drops_left_(drops) {}

  transport::IoResult<void> send(std::span<const std::uint8_t> message,
                                 const transport::SendDestination& destination) override {
    if (carries_spdp_data(message) && drops_left_.fetch_sub(1) > 0) {
      ++dropped_;
      return {};
    }
    return ForwardingTransport::send(message, destination);
  }

  int dropped() const { return dropped_.load(); }

 private:
  std::atomic<int> drops_left_;
  std::atomic<int> dropped_{0};
};

// The real logics of one participant, every one of them sending through one lossy decorator
// of the transport it is given.
class LossyLogicFactory final : public decorators::DecoratingLogicFactory {
 public:
  explicit LossyLogicFactory(int drops) : drops_(drops) {}

  int dropped() const { return lossy_ ? lossy_->dropped() : 0; }

 protected:
  std::shared_ptr<TransportPlugin> decorate(
      decorators::LogicRole, const std::shared_ptr<TransportPlugin>& transport) override {
    if (!lossy_ || lossy_->inner() != transport) {
      lossy_ = std::make_shared<LossyTransport>(transport, drops_);
    }
    return lossy_;
  }

 private:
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
