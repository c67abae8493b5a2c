// Read conditions on wait-sets while samples arrive, are taken, and the condition is attached
// and detached, each on a thread of its own.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "common/child_process.hpp"
#include "dcps/subscription/read_condition.hpp"
#include "infrastructure/wait_set.hpp"
#include "sample_access/sample_access_support.hpp"
#include "transport/bridge_test_support.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace access_testing;
using rtps::dcps_bridge::bridge_testing::run_in_private_network;
using ::zorvane::test_support::TempDir;

// A delivering thread, a taking thread waiting on one wait-set, and a thread attaching the
// condition to a second wait-set and detaching it again: every sample is taken, no wait times
// out while a sample is held (a lost wake-up), and nothing deadlocks.
std::string attach_detach_while_triggered() {
  AccessScene scene;
  ZORVANE_REQUIRE(scene.ready());
  DataReader& reader = *scene.reader;
  auto made = reader.create_readcondition(kNotRead, kAny, kAny);
  ZORVANE_REQUIRE(made);
  const auto condition = std::make_shared<ReadCondition>(*made);
  infrastructure::WaitSet waitset;
  ZORVANE_REQUIRE(waitset.attach_condition(condition));

  constexpr std::int32_t kSamples = 400;
  std::atomic<bool> done{false};
  std::atomic<std::int32_t> taken{0};
  std::atomic<std::int32_t> lost_wakeups{0};
  std::thread deliverer([&] {
    for (std::int32_t i = 1; i <= kSamples; ++i) {
      (void)scene.arrive(scene.change(ChangeKind::Alive, 1, i, i % 7));
      if (i % 16 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
  });
  std::thread churner([&] {
    while (!done) {
      infrastructure::WaitSet other;
      (void)other.attach_condition(condition);
      (void)other.wait({0, 0});
      (void)other.detach_condition(*condition);
    }
  });
  std::thread taker([&] {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (taken < kSamples && std::chrono::steady_clock::now() < give_up) {
      auto woke = waitset.wait({2, 0});
      if (!woke) {
        // Triggered conditions wake their waiters: a sample held unread means one was lost.
        if (reader.has_data().value_or(false)) ++lost_wakeups;
        continue;
      }
      auto samples = scene.take();
      if (samples) taken += static_cast<std::int32_t>(samples->size());
    }
  });
  deliverer.join();
  taker.join();
  done = true;
  churner.join();
  ZORVANE_REQUIRE(taken == kSamples);
  ZORVANE_REQUIRE(lost_wakeups == 0);
  ZORVANE_REQUIRE(!*condition->get_trigger_value());
  return "ok";
}

TEST(ConditionWaitSets, AttachAndDetachWhileTriggeredAndTaken) {
  TempDir dir;
  ZORVANE_EXPECT_BRIDGE_BODY_OK(
      run_in_private_network({}, dir.path(), attach_detach_while_triggered));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
