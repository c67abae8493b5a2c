// A peer that comes back under a new prefix: a bridge restarted on the same ports, and a
// hand-made peer that falls silent and announces itself anew from the same socket.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/hand_made_peer.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::Clock;
using bridge_testing::HandMadePeer;
using bridge_testing::knows;
using bridge_testing::within;
using dcps::infrastructure::qos::DomainParticipantQos;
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

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
