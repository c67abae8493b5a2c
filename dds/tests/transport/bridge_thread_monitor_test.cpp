// The thread report of a started bridge, end to end: switched on through the environment, it
// appends its first block after one report period (10 s, so this test takes that long) and
// names the discovery threads; after the shut-down nothing more is written.
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "common/scoped_env_override.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

using infrastructure::qos::DomainParticipantQos;
using std::chrono::milliseconds;

std::string thread_report_of_a_started_bridge(const std::filesystem::path& log) {
  zorvane::test_support::ScopedEnvOverrides env;
  env.set("ZORVANE_THREAD_MONITORING", "true");
  env.set("ZORVANE_THREAD_MONITORING_LOG_PATH", log.string());
  const std::size_t threads_before = bridge_testing::baseline_thread_count();
  auto bridge = DcpsBridge::create(0, DomainParticipantQos{});
  if (!bridge) return "create failed";
  if (!(*bridge)->start()) return "start failed";
  if (std::filesystem::exists(log)) return "written before the first period";
  if (!bridge_testing::within(milliseconds(12000),
                              [&] { return !zorvane::test_support::read_file(log).empty(); })) {
    return "no block within 12 s";
  }
  // A block is appended whole; a short wait lets a write under way end.
  std::this_thread::sleep_for(milliseconds(50));
  const std::string block = zorvane::test_support::read_file(log);
  for (const char* expected :
       {"Total number of threads currently running in this process: ",
        "discovery_traffic_multicast_listening", "discovery_traffic_unicast_listening"}) {
    if (block.find(expected) == std::string::npos) return std::string("no ") + expected + block;
  }

  if (!(*bridge)->shutdown()) return "shutdown failed";
  // The report timer went with the timer thread: no thread is left that could write. A joined
  // thread can take a moment to leave the process's list on a loaded machine.
  if (!bridge_testing::within(milliseconds(2000),
                              [&] { return bridge_testing::thread_count() == threads_before; })) {
    return "threads left";
  }
  std::this_thread::sleep_for(milliseconds(200));
  if (zorvane::test_support::read_file(log) != block) return "written after the shut-down";
  return "ok";
}

TEST(BridgeThreadMonitor, StartedBridgeReportsItsDiscoveryThreadsUntilShutDown) {
  zorvane::test_support::TempDir dir;
  const auto log = dir.path() / "threads.log";
  ZORVANE_EXPECT_BRIDGE_BODY_OK(bridge_testing::run_in_private_network(
      {}, dir.path(), [&log] { return thread_report_of_a_started_bridge(log); }));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
