#pragma once

// Helpers of the tests that run DCPS bridges over real UDP: waiting for a condition, what a
// bridge knows, and what the process holds of the network and of threads. The bodies run in a
// forked child inside a network namespace of its own.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <tl/expected.hpp>

#include "common/child_process.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/entities/history/data_reader_history.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::rtps::dcps_bridge::bridge_testing {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// Polls `done` every 10 ms until it holds (true) or `limit` has passed (false).
template <class F>
bool within(milliseconds limit, F done) {
  const auto deadline = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

inline milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<milliseconds>(Clock::now() - start);
}

inline bool knows(const DcpsBridge& bridge, const types::GuidPrefix& remote) {
  return bridge.rtps_participant()->remote_participant_proxy_data(remote).has_value();
}

inline bool knows(const DcpsBridge& bridge, const DcpsBridge& other) {
  return knows(bridge, other.guid_prefix());
}

// A reader history that takes every change and keeps none: the test's change listener reads
// each one.
class TakeEveryChange final : public entities::history::DataReaderHistory {
 public:
  std::int32_t max_samples() override { return -1; }
  bool is_coherent_access() override { return false; }
  infrastructure::DdsResult<bool> check_batch_limits(
      const std::map<types::InstanceHandle, std::size_t>&) override {
    return true;
  }
  infrastructure::DdsResult<void> stamp_change(entities::history::CacheChange&) override {
    return {};
  }
  infrastructure::DdsResult<entities::history::DataReaderAddResult> add_change(
      const entities::history::SharedCacheChange&, bool) override {
    return entities::history::DataReaderAddResult{};
  }
};

// Two started bridges of domain 0 that found each other by their first announcements (well
// within one SPDP period), or what went wrong.
struct BridgePair {
  std::unique_ptr<DcpsBridge> a;
  std::unique_ptr<DcpsBridge> b;
};
tl::expected<BridgePair, std::string> discovered_pair();
// The same with the logics of `a` made by `a_logics`.
tl::expected<BridgePair, std::string> discovered_pair(
    entities::ports::ProtocolLogicFactory& a_logics);

// The local ports of every UDP socket (IPv4 and IPv6) of the process's network namespace.
std::set<std::uint16_t> udp_ports_in_use();

// The number of threads of this process.
std::size_t thread_count();
// The same to compare a later count with, taken after one thread was started and joined: a
// sanitizer runtime (ThreadSanitizer's) starts a helper thread of its own at the first thread
// creation of a forked child.
std::size_t baseline_thread_count();

// Runs `body` in a forked child (with `env`, in `dir`) after it entered a network namespace of
// its own with multicast on lo; the report starts with "skip: " when no namespace can be made.
test_support::ChildResult run_in_private_network(const std::vector<test_support::EnvSetting>& env,
                                                 const std::filesystem::path& dir,
                                                 const std::function<std::string()>& body);

}  // namespace zorvane::rtps::dcps_bridge::bridge_testing

// The verdict of a body run by `run_in_private_network`: skipped without a namespace, else it
// must have answered "ok".
#define ZORVANE_EXPECT_BRIDGE_BODY_OK(result)                                              \
  do {                                                                                     \
    const auto& zorvane_result_ = (result);                                                \
    if (zorvane_result_.report.starts_with("skip: ")) {                                    \
      GTEST_SKIP() << zorvane_result_.report.substr(6);                                    \
    }                                                                                      \
    EXPECT_EQ(zorvane_result_.exit_code, 0) << zorvane_result_.err;                        \
    EXPECT_EQ(zorvane_result_.report, "ok") << zorvane_result_.out << zorvane_result_.err; \
  } while (false)
