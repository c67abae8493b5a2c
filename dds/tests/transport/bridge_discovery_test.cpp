// Two participants of one process discover each other over SPDP, inside a network namespace the
// test makes for itself, so no announcement reaches a real network.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "transport/bridge_test_support.hpp"
#include "utils/threads/thread_registry.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::knows;
using bridge_testing::within;

std::string discover_and_leave() {
  auto pair = bridge_testing::discovered_pair();
  if (!pair) return pair.error();
  DcpsBridge& a = *pair->a;
  DcpsBridge& b = *pair->b;
  const auto seen = a.rtps_participant()->remote_participant_proxy_data(b.guid_prefix());
  // The SPDP list announces the endpoints without the topics pair, whatever the record holds.
  if (seen->available_builtin_endpoints != 0x0000fc3f) {
    return "endpoint set " + std::to_string(seen->available_builtin_endpoints);
  }
  const auto b_prefix = b.guid_prefix();
  if (!b.shutdown()) return "shutdown failed";
  // The farewell removes it at once, not after its 100 s lease.
  if (!within(std::chrono::milliseconds(1000), [&] { return !knows(a, b); })) {
    return "farewell not seen";
  }
  if (!utils::threads::ThreadRegistry::threads(b_prefix).empty()) return "threads left";
  (void)a.shutdown();
  return "ok";
}

TEST(BridgeDiscovery, TwoParticipantsDiscoverEachOtherAndTheFarewellRemovesOne) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      bridge_testing::run_in_private_network({}, dir.path(), discover_and_leave));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
