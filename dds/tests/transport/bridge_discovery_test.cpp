// Two participants of one process discover each other over SPDP, inside a network namespace the
// test makes for itself, so no announcement reaches a real network.
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/child_process.hpp"
#include "dcps/infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "transport/udp_test_support.hpp"
#include "utils/threads/thread_registry.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using dcps::infrastructure::qos::DomainParticipantQos;

template <class F>
bool within(std::chrono::milliseconds limit, F done) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool knows(const DcpsBridge& bridge, const DcpsBridge& other) {
  return bridge.rtps_participant()->remote_participant_proxy_data(other.guid_prefix()).has_value();
}

std::string discover_and_leave() {
  auto a = DcpsBridge::create(0, DomainParticipantQos{});
  auto b = DcpsBridge::create(0, DomainParticipantQos{});
  if (!a || !b) return "create failed";
  if (!(*a)->start() || !(*b)->start()) return "start failed";
  // One announcement each, at start: well within one SPDP period.
  if (!within(std::chrono::milliseconds(1500),
              [&] { return knows(**a, **b) && knows(**b, **a); })) {
    return "no discovery";
  }
  const auto seen = (*a)->rtps_participant()->remote_participant_proxy_data((*b)->guid_prefix());
  // The SPDP list announces the endpoints without the topics pair, whatever the record holds.
  if (seen->available_builtin_endpoints != 0x0000fc3f) {
    return "endpoint set " + std::to_string(seen->available_builtin_endpoints);
  }
  const auto b_prefix = (*b)->guid_prefix();
  if (!(*b)->shutdown()) return "shutdown failed";
  // The farewell removes it at once, not after its 100 s lease.
  if (!within(std::chrono::milliseconds(1000), [&] { return !knows(**a, **b); })) {
    return "farewell not seen";
  }
  if (!utils::threads::ThreadRegistry::threads(b_prefix).empty()) return "threads left";
  (void)(*a)->shutdown();
  return "ok";
}

TEST(BridgeDiscovery, TwoParticipantsDiscoverEachOtherAndTheFarewellRemovesOne) {
  zorvane::test_support::TempDir dir;
  auto r = zorvane::test_support::run_in_child({}, dir.path(), []() -> std::string {
    if (auto reason = transport::udp_testing::enter_private_network(true)) {
      return "skip: " + *reason;
    }
    return discover_and_leave();
  });
  if (r.report.starts_with("skip: ")) GTEST_SKIP() << r.report.substr(6);
  EXPECT_EQ(r.exit_code, 0) << r.err;
  EXPECT_EQ(r.report, "ok") << r.out << r.err;
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
