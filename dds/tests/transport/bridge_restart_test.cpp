// A peer that comes back under a new prefix: a bridge restarted on the same ports, and a
// hand-made peer that falls silent and announces itself anew from the same socket.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/forwarding_transport.hpp"
#include "transport/hand_made_peer.hpp"
#include "transport/submessage_walk.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::Clock;
using bridge_testing::HandMadePeer;
using bridge_testing::knows;
using bridge_testing::within;
using infrastructure::qos::DomainParticipantQos;
using std::chrono::milliseconds;

std::string restart_on_the_same_ports() {
  auto pair = bridge_testing::discovered_pair();
  if (!pair) return pair.error();
  DcpsBridge& a = *pair->a;
  DcpsBridge& b = *pair->b;
  const auto old_prefix = b.guid_prefix();
  const auto old_id = b.rtps_participant()->participant_id();
  const auto old_locators =
      b.rtps_participant()->participant_data().metatraffic_unicast_locator_list;
  if (!b.shutdown()) return "shutdown failed";
  pair->b.reset();

  // At once, before A can have acted on the farewell: the ports must be free again.
  auto again = DcpsBridge::create(0, DomainParticipantQos{});
  if (!again) return "create again failed: " + again.error().to_string();
  if ((*again)->rtps_participant()->participant_id() != old_id) return "another participant id";
  if ((*again)->rtps_participant()->participant_data().metatraffic_unicast_locator_list !=
      old_locators) {
    return "other ports";
  }
  if ((*again)->guid_prefix() == old_prefix) return "the same prefix";
  if (!(*again)->start()) return "start again failed";
  // A learns the new one from its first announcement and drops the old one on its farewell
  // (its lease is 100 s), both at once; A answers the new one at once with its announcement,
  // well before its next periodic one.
  if (!within(milliseconds(1500), [&] { return knows(a, **again) && !knows(a, old_prefix); })) {
    return std::string("after the restart A ") + (knows(a, **again) ? "knows" : "misses") +
           " the new one and " + (knows(a, old_prefix) ? "still knows" : "forgot") + " the old one";
  }
  if (!within(milliseconds(1000), [&] { return knows(**again, a); })) {
    return "the new one does not learn A";
  }
  if (!(*again)->shutdown() || !a.shutdown()) return "shutdown failed";
  return "ok";
}

TEST(BridgeRestart, RestartOnTheSamePortsReplacesTheOldPrefixByItsFarewell) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      bridge_testing::run_in_private_network({}, dir.path(), restart_on_the_same_ports));
}

types::GuidPrefix hand_made_prefix(std::uint8_t last) {
  return {{0x01, 0x0f, 0xaa, 0xbb, 0xcc, 0xdd, 0x00, 0x00, 0x00, 0x00, 0x00, last}};
}

std::string old_prefix_goes_after_its_lease() {
  auto a = DcpsBridge::create(0, DomainParticipantQos{});
  if (!a) return "create failed";
  if (!(*a)->start()) return "start failed";
  const auto to = static_cast<std::uint16_t>(
      (*a)->rtps_participant()->participant_data().metatraffic_unicast_locator_list.front().port);
  HandMadePeer peer;
  if (!peer.ready()) return "no peer socket";
  const auto p1 = hand_made_prefix(1);
  const auto p2 = hand_made_prefix(2);

  if (!peer.announce(p1, 1, to)) return "P1 not sent";
  const auto p1_last_seen = Clock::now();
  if (!within(milliseconds(1000), [&] { return knows(**a, p1); })) return "P1 not discovered";

  // P1 falls silent; the same socket announces P2 every 250 ms, so that only P1's lease runs
  // out.
  std::optional<milliseconds> p1_gone_after;
  bool p2_known = false;
  for (int round = 0; round < 12 && !p1_gone_after; ++round) {
    if (!peer.announce(p2, 1, to)) return "P2 not sent";
    const auto next = Clock::now() + milliseconds(250);
    while (Clock::now() < next && !p1_gone_after) {
      p2_known = p2_known || knows(**a, p2);
      if (!knows(**a, p1)) p1_gone_after = bridge_testing::since(p1_last_seen);
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  if (!p2_known || !knows(**a, p2)) return "P2 not known";
  if (!p1_gone_after) return "P1 still known 3 s after its 1 s lease";
  if (*p1_gone_after < milliseconds(900)) {
    return "P1 gone after " + std::to_string(p1_gone_after->count()) + " ms, before its lease";
  }
  if (!(*a)->shutdown()) return "shutdown failed";
  return "ok";
}

TEST(BridgeRestart, SilentPeerGoesAfterItsLeaseWhileItsNewPrefixStays) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      bridge_testing::run_in_private_network({}, dir.path(), old_prefix_goes_after_its_lease));
}

// The writer sequence numbers of the SPDP DATA submessages in `datagram`.
std::vector<std::uint64_t> spdp_numbers(std::span<const std::uint8_t> datagram) {
  std::vector<std::uint64_t> numbers;
  transport::decorators::for_each_submessage(datagram, [&](std::uint8_t id, auto submessage) {
    constexpr std::uint8_t kData = 0x15;
    constexpr std::uint8_t kSpdpWriter[4] = {0x00, 0x01, 0x00, 0xc2};
    if (id != kData || submessage.size() < 24) return true;
    if (!std::equal(submessage.begin() + 12, submessage.begin() + 16, kSpdpWriter)) return true;
    const bool little = (submessage[1] & 0x01) != 0;
    auto word = [&](std::size_t at) {
      std::uint32_t value = 0;
      for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t byte = submessage[at + (little ? i : 3 - i)];
        value |= byte << (8 * i);
      }
      return value;
    };
    numbers.push_back((std::uint64_t{word(16)} << 32) | word(20));
    return true;
  });
  return numbers;
}

bool sent_by(std::span<const std::uint8_t> datagram, const types::GuidPrefix& prefix) {
  return datagram.size() >= 20 && std::equal(prefix.begin(), prefix.end(), datagram.begin() + 8);
}

// Holds every SPDP announcement that a thread other than `caller` sends for 50 ms, and says
// once one is held.
class HeldAnnouncements final : public transport::decorators::ForwardingTransport {
 public:
  HeldAnnouncements(std::shared_ptr<transport::TransportPlugin> inner, std::thread::id caller,
                    std::atomic<bool>& holding)
      : ForwardingTransport(std::move(inner)), caller_(caller), holding_(holding) {}

  transport::IoResult<void> send(std::span<const std::uint8_t> message,
                                 const transport::SendDestination& destination) override {
    if (std::this_thread::get_id() != caller_ && !spdp_numbers(message).empty()) {
      holding_ = true;
      std::this_thread::sleep_for(milliseconds(50));
    }
    return ForwardingTransport::send(message, destination);
  }

 private:
  const std::thread::id caller_;
  std::atomic<bool>& holding_;
};

class HoldingLogicFactory final : public transport::decorators::DecoratingLogicFactory {
 public:
  explicit HoldingLogicFactory(std::atomic<bool>& holding) : holding_(holding) {}

 protected:
  std::shared_ptr<transport::TransportPlugin> decorate(
      transport::decorators::LogicRole role,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    // The SEDP logic sends the answers to new participants, and the farewell's unicast copies.
    if (role != transport::decorators::LogicRole::Sedp) return transport;
    return std::make_shared<HeldAnnouncements>(transport, caller_, holding_);
  }

 private:
  const std::thread::id caller_ = std::this_thread::get_id();
  std::atomic<bool>& holding_;
};

// A bridge is shut down while its sending thread is still sending an answer to a new
// participant: the farewell (the highest number) must be the last of its announcements the
// participant hears, or it would take the bridge back in after it left.
std::string farewell_comes_last() {
  std::atomic<bool> holding{false};
  HoldingLogicFactory logics(holding);
  auto b = DcpsBridge::create(0, DomainParticipantQos{}, logics);
  if (!b) return "create failed";
  if (!(*b)->start()) return "start failed";
  const auto to = static_cast<std::uint16_t>(
      (*b)->rtps_participant()->participant_data().metatraffic_unicast_locator_list.front().port);
  const auto prefix = (*b)->guid_prefix();
  HandMadePeer peer;
  if (!peer.ready()) return "no peer socket";
  if (!peer.announce(hand_made_prefix(1), 100, to)) return "announcement not sent";
  if (!within(milliseconds(2000), [&] { return holding.load(); })) return "no answer held";
  if (!(*b)->shutdown()) return "shutdown failed";
  std::vector<std::uint64_t> heard;
  while (const auto datagram = peer.receive(milliseconds(300))) {
    if (!sent_by(*datagram, prefix)) continue;
    const auto numbers = spdp_numbers(*datagram);
    heard.insert(heard.end(), numbers.begin(), numbers.end());
  }
  const auto farewell = std::max_element(heard.begin(), heard.end());
  if (farewell == heard.end()) return "nothing heard";
  const auto late = std::find_if(farewell, heard.end(), [&](auto n) { return n < *farewell; });
  if (late != heard.end()) {
    return "announcement " + std::to_string(*late) + " heard after farewell " +
           std::to_string(*farewell);
  }
  return "ok";
}

TEST(BridgeRestart, TheFarewellIsTheLastAnnouncementAPeerHears) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      bridge_testing::run_in_private_network({}, dir.path(), farewell_comes_last));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
