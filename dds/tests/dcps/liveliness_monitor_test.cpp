#include "infrastructure/liveliness_monitor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "common/clock.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "dcps/monitor_test_util.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::infrastructure {
namespace {

using namespace std::chrono_literals;
using monitor_testing::let_monitor_pass;
using types::Guid;

Guid guid(std::uint8_t n) {
  Guid g;
  g.prefix[11] = n;
  return g;
}

// Records each expiry and answers with the decision last set (false when unset).
class Owner {
 public:
  void decide(std::function<bool(const Guid&)> decision) {
    std::lock_guard guard(mutex_);
    decide_ = std::move(decision);
  }

  LivelinessCallback callback() {
    return [this](const Guid& g) {
      std::function<bool(const Guid&)> decision;
      {
        std::lock_guard guard(mutex_);
        expired_.push_back(g);
        in_listener_ = in_listener_ || utils::notify::in_listener();
        decision = decide_;
        changed_.notify_all();
      }
      return decision ? decision(g) : false;
    };
  }

  // Waits (generously) until at least `n` expiries arrived; answers all of them.
  std::vector<Guid> wait_for(std::size_t n, std::chrono::milliseconds limit = 5s) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return expired_.size() >= n; });
    return expired_;
  }

  std::vector<Guid> expired() {
    std::lock_guard guard(mutex_);
    return expired_;
  }

  bool called_in_listener() {
    std::lock_guard guard(mutex_);
    return in_listener_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Guid> expired_;
  bool in_listener_ = false;
  std::function<bool(const Guid&)> decide_;
};

// A manual clock that also counts how often the monitor thread reads it, which shows how often
// the thread wakes.
class CountingClock : public common::ManualClock {
 public:
  using ManualClock::ManualClock;
  std::chrono::nanoseconds monotonic() const override {
    reads_.fetch_add(1);
    return ManualClock::monotonic();
  }
  int take_reads() const { return reads_.exchange(0); }

 private:
  mutable std::atomic<int> reads_{0};
};

class LivelinessMonitorFakeClock : public ::testing::Test {
 protected:
  CountingClock clock_{1000s, 1000s};
  common::ScopedClockOverride override_{clock_};
  Owner owner_;
};

TEST_F(LivelinessMonitorFakeClock, LeaseExpiresOnceUntilAssertedAgain) {
  LivelinessMonitor monitor(owner_.callback());
  monitor.register_(guid(1), Duration{1, 0});

  clock_.advance(1s);  // exactly the lease: not yet expired
  let_monitor_pass();
  EXPECT_TRUE(owner_.expired().empty());

  clock_.advance(1ns);
  EXPECT_EQ(owner_.wait_for(1), std::vector<Guid>{guid(1)});
  EXPECT_FALSE(owner_.called_in_listener());

  // Kept by the owner: reported once only, however long it stays silent, and it does not make
  // the thread wake every millisecond (two clock reads a pass).
  clock_.advance(10s);
  clock_.take_reads();
  let_monitor_pass();
  EXPECT_EQ(owner_.expired().size(), 1u);
  EXPECT_LT(clock_.take_reads(), 40);

  // Alive again; this time the owner removes it, so it is watched no more.
  owner_.decide([](const Guid&) { return true; });
  monitor.assert_alive(guid(1));
  clock_.advance(1001ms);
  EXPECT_EQ(owner_.wait_for(2).size(), 2u);
  monitor.assert_alive(guid(1));  // gone: ignored
  clock_.advance(1001ms);
  let_monitor_pass();
  EXPECT_EQ(owner_.expired().size(), 2u);
}

TEST_F(LivelinessMonitorFakeClock, AssertedInTimeOrInfiniteLeasesNeverExpire) {
  LivelinessMonitor monitor(owner_.callback());
  monitor.register_(guid(1), Duration{1, 0});
  monitor.register_(guid(2), kDurationInfinite);
  monitor.register_(guid(3), Duration{0, 500'000'000});
  monitor.assert_alive(guid(9));  // unknown: ignored, not watched
  monitor.unregister(guid(9));
  monitor.unregister(guid(3));

  for (int i = 0; i < 4; ++i) {
    clock_.advance(600ms);
    monitor.assert_alive(guid(1));
    std::this_thread::sleep_for(120ms);
  }
  clock_.advance(24h * 365 * 10);
  monitor.register_(guid(1), kDurationInfinite);  // replaces the finite lease
  let_monitor_pass();
  EXPECT_TRUE(owner_.expired().empty());
}

// Sightings written to a stamp keep the lease running with no call on the monitor; the lease
// runs out from the last sighting, and an expired mark never makes it run out sooner.
TEST_F(LivelinessMonitorFakeClock, StampSightingsKeepTheLeaseFromTheLastOne) {
  LivelinessMonitor monitor(owner_.callback());
  auto stamp = std::make_shared<LeaseStamp>(clock_.monotonic());
  monitor.register_(guid(1), Duration{1, 0}, stamp);
  for (int i = 0; i < 5; ++i) {
    clock_.advance(600ms);
    EXPECT_TRUE(stamp->touch(clock_.monotonic()));
    let_monitor_pass();
  }
  EXPECT_TRUE(owner_.expired().empty());

  // Registered again without a stamp (as a local writer is), it still reads the stamp's.
  monitor.register_(guid(1), Duration{1, 0});
  clock_.advance(600ms);
  EXPECT_TRUE(stamp->touch(clock_.monotonic()));
  clock_.advance(1s);  // exactly the lease since the last sighting
  let_monitor_pass();
  EXPECT_TRUE(owner_.expired().empty());
  clock_.advance(1ns);
  EXPECT_EQ(owner_.wait_for(1), std::vector<Guid>{guid(1)});

  // Marked expired by its owner: the next sighting says so, and counts all the same.
  owner_.decide([](const Guid&) { return true; });
  stamp->mark_expired();
  EXPECT_FALSE(stamp->touch(clock_.monotonic()));
  EXPECT_TRUE(stamp->touch(clock_.monotonic()));
  monitor.register_(guid(1), Duration{1, 0}, stamp);
  stamp->mark_expired();
  clock_.advance(999ms);
  let_monitor_pass();
  EXPECT_EQ(owner_.expired().size(), 1u);
  clock_.advance(2ms);
  EXPECT_EQ(owner_.wait_for(2).size(), 2u);
}

TEST_F(LivelinessMonitorFakeClock, FailingCallbackIsContainedAndTheThreadGoesOn) {
  owner_.decide([](const Guid& g) -> bool {
    if (g == guid(1)) throw std::runtime_error("lease broke");
    return true;
  });
  LivelinessMonitor monitor(owner_.callback());
  monitor.register_(guid(1), Duration{1, 0});
  clock_.advance(1001ms);
  ASSERT_EQ(owner_.wait_for(1).size(), 1u);

  monitor.register_(guid(2), Duration{1, 0});
  clock_.advance(1001ms);
  EXPECT_EQ(owner_.wait_for(2), (std::vector<Guid>{guid(1), guid(2)}));

  // A failure counts as keeping the GUID: asserted again, it expires again.
  monitor.assert_alive(guid(1));
  clock_.advance(1001ms);
  EXPECT_EQ(owner_.wait_for(3), (std::vector<Guid>{guid(1), guid(2), guid(1)}));
}

TEST(LivelinessMonitor, FailingCallbackIsLoggedWithTheMonitorContext) {
  test_support::TempDir dir;
  test_support::ChildResult r =
      test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
        common::init_logging();
        Owner owner;
        owner.decide([](const Guid&) -> bool { throw std::runtime_error("lease broke"); });
        LivelinessMonitor monitor(owner.callback());
        monitor.register_(guid(1), Duration{0, 0});
        const bool called = owner.wait_for(1).size() == 1;
        monitor.stop();
        return std::string(called ? "called" : "not called");
      });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.report, "called");
  std::vector<test_support::LogLine> lines = test_support::parse_log_text(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0].message,
            "liveliness_monitor: user listener panicked (lease broke). The panic was contained "
            "so the DDS thread survives, but that callback did not complete.");
  EXPECT_EQ(lines[0].level, "ERROR");
  EXPECT_EQ(lines[0].target, "zorvane::utils::notify");
  EXPECT_EQ(lines[0].thread, "liveliness_monitor");
}

TEST(LivelinessMonitor, StopWakesAWaitingThread) {
  // A thread that slept through its wait would take the rest of it, some 80 ms; the best of a
  // few tries keeps a slow machine from failing the test.
  std::chrono::steady_clock::duration best = 1h;
  for (int i = 0; i < 3; ++i) {
    Owner owner;
    LivelinessMonitor monitor(owner.callback());
    monitor.register_(guid(1), Duration{10, 0});
    std::this_thread::sleep_for(20ms);
    const auto start = std::chrono::steady_clock::now();
    monitor.stop();
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 1s);
    best = std::min(best, took);
    monitor.stop();  // a second stop is harmless
    EXPECT_TRUE(owner.expired().empty());
  }
  EXPECT_LT(best, 50ms);
}

TEST(LivelinessMonitor, ReleasedFromItsOwnCallbackEndsWithoutJoiningItself) {
  std::mutex mutex;
  std::unique_ptr<LivelinessMonitor> monitor;
  auto sentinel = std::make_shared<int>(0);
  std::weak_ptr<int> watch = sentinel;
  monitor = std::make_unique<LivelinessMonitor>([&mutex, &monitor, sentinel](const Guid& g) {
    std::unique_ptr<LivelinessMonitor> released;
    std::lock_guard guard(mutex);
    monitor->unregister(g);  // the monitor may be used from its callback
    released = std::move(monitor);
    released.reset();  // the destructor runs here, on the monitor thread
    return true;
  });
  sentinel.reset();
  {
    std::lock_guard guard(mutex);
    monitor->register_(guid(1), Duration{0, 1'000'000});
  }
  // The callback (and with it the sentinel) goes away once the thread has ended by itself.
  const auto limit = std::chrono::steady_clock::now() + 5s;
  while (!watch.expired() && std::chrono::steady_clock::now() < limit) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_TRUE(watch.expired());
  std::lock_guard guard(mutex);
  EXPECT_EQ(monitor, nullptr);
}

}  // namespace
}  // namespace zorvane::infrastructure
