// The shut-down of started bridges that know each other: prompt although the discovery and
// user-traffic threads sit in their poll, and nothing of the participant left in the process
// afterwards.
#include <chrono>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <thread>

#include <gtest/gtest.h>

#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/dcps_bridge/live_participants.hpp"
#include "rtps/task/sending_handler.hpp"
#include "transport/bridge_test_support.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using bridge_testing::Clock;
using std::chrono::milliseconds;

// The local ports only `bridge` holds: its unicast listeners and its sending socket.
std::set<std::uint16_t> own_ports(const DcpsBridge& bridge) {
  const auto& data = bridge.rtps_participant()->participant_data();
  std::set<std::uint16_t> ports{bridge.network().transport()->sender_port()};
  for (const auto* list :
       {&data.metatraffic_unicast_locator_list, &data.default_unicast_locator_list}) {
    for (const auto& locator : *list) ports.insert(static_cast<std::uint16_t>(locator.port));
  }
  return ports;
}

// Empty when nothing of the shut-down participant is left in a process-wide map, else what is.
std::string left_in_maps(const DcpsBridge& bridge) {
  const auto& participant = *bridge.rtps_participant();
  if (LiveParticipants::contains(participant.guid())) return "live list";
  if (task::SendingHandler::lookup(participant.guid())) return "sending handlers";
  if (utils::timer::TimerHandler::find(participant.guid_prefix())) return "timer handlers";
  if (!utils::threads::ThreadRegistry::threads(participant.guid_prefix()).empty()) {
    return "thread registry";
  }
  return "";
}

bool runs_thread(const DcpsBridge& bridge, std::string_view name) {
  for (const auto& thread : utils::threads::ThreadRegistry::threads(bridge.guid_prefix())) {
    if (thread.name == name) return true;
  }
  return false;
}

std::string timed_shutdown(DcpsBridge& bridge, const char* name) {
  const auto begun = Clock::now();
  if (!bridge.shutdown()) return std::string(name) + ": shutdown failed";
  const auto took = bridge_testing::since(begun);
  // The poll wakes on the stop, not after its 100 ms time-out per thread.
  if (took > milliseconds(1000)) {
    return std::string(name) + ": shutdown took " + std::to_string(took.count()) + " ms";
  }
  if (const auto left = left_in_maps(bridge); !left.empty()) {
    return std::string(name) + ": left in the " + left;
  }
  return "";
}

std::string shutdown_is_prompt_and_leaves_nothing() {
  const std::size_t threads_before = bridge_testing::baseline_thread_count();
  auto pair = bridge_testing::discovered_pair();
  if (!pair) return pair.error();
  DcpsBridge& a = *pair->a;
  DcpsBridge& b = *pair->b;
  // Long enough for both listening threads of each to be back in their poll.
  std::this_thread::sleep_for(milliseconds(300));
  const auto a_ports = own_ports(a);
  const auto b_ports = own_ports(b);
  for (const auto port : a_ports) {
    if (!bridge_testing::udp_ports_in_use().contains(port)) return "A's port not seen open";
  }
  if (!runs_thread(a, "user_traffic_unicast_listening")) return "A has no user-traffic thread";

  if (auto failed = timed_shutdown(a, "A"); !failed.empty()) return failed;
  const auto open = bridge_testing::udp_ports_in_use();
  for (const auto port : a_ports) {
    if (open.contains(port)) return "A's port " + std::to_string(port) + " still open";
  }
  for (const auto port : b_ports) {
    if (!open.contains(port)) return "B's port " + std::to_string(port) + " closed with A";
  }

  if (auto failed = timed_shutdown(b, "B"); !failed.empty()) return failed;
  // The namespace is the test's own: no other UDP socket lives in it.
  if (const auto left = bridge_testing::udp_ports_in_use(); !left.empty()) {
    return std::to_string(left.size()) + " UDP sockets left, the first on port " +
           std::to_string(*left.begin());
  }
  if (const auto threads = bridge_testing::thread_count(); threads != threads_before) {
    return std::to_string(threads) + " threads after the shut-down, " +
           std::to_string(threads_before) + " before the bridges";
  }
  return "ok";
}

TEST(BridgeShutdown, StartedBridgesStopPromptlyAndLeaveNoThreadSocketOrEntry) {
  zorvane::test_support::TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network(
      {}, dir.path(), shutdown_is_prompt_and_leaves_nothing));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
