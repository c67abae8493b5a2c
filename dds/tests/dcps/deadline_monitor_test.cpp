/*
 * Checks the thread that reports instances whose deadline passes without an update. Reports come
 * from the monitor's thread through the callback into state behind a mutex, where the test thread
 * waits for them or counts them. Tests on the fake clock move time by hand and let the monitor
 * make a pass before asserting that nothing came; the others run in real time with very short or
 * very long periods. What a callback captures by reference is declared before the monitor, because
 * the callback may run until the monitor has ended.
 */
#include "infrastructure/deadline_monitor.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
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
using types::InstanceHandle;

// Handles made from different `n` differ in the last byte alone, which is enough to tell them
// apart in the sets below.
InstanceHandle handle(std::uint8_t n) {
  InstanceHandle h;
  h.value[15] = n;
  h.is_defined = true;
  return h;
}

// `in_listener` is sampled while the callback runs; asked afterwards from the test thread, it
// would say nothing about the callback.
struct Report {
  StatusKind kind;
  DeadlineMissedStatus status;
  bool in_listener;
};

// Collects what the monitor reports and lets the test wait for it.
class Recorder {
 public:
  // The callback keeps a plain pointer to the recorder, so the recorder must outlive the monitor
  // it is given to.
  DeadlineCallback callback() {
    return [this](StatusKind kind, const DeadlineMissedStatus& status) {
      std::lock_guard guard(mutex_);
      reports_.push_back({kind, status, utils::notify::in_listener()});
      changed_.notify_all();
    };
  }

  // Waits (generously) until at least `n` reports arrived; answers all of them.
  std::vector<Report> wait_for(std::size_t n, std::chrono::milliseconds limit = 5s) {
    // The predicate covers reports that came before the wait began. On a timeout the list is
    // simply shorter than `n`, so callers have to check its size. The limit runs in real time,
    // whatever the fake clock shows.
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, limit, [&] { return reports_.size() >= n; });
    return reports_;
  }

  // Does not wait: a low count proves something only after `let_monitor_pass()` or `stop()`.
  std::size_t count() {
    std::lock_guard guard(mutex_);
    return reports_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Report> reports_;
};

class DeadlineMonitorFakeClock : public ::testing::Test {
 protected:
  // Member order matters: the override refers to the clock, so it is built after it and destroyed
  // before it. A monitor local to a test body is gone before all three.
  common::ManualClock clock_{1000s, 1000s};
  common::ScopedClockOverride override_{clock_};
  Recorder recorder_;
};

TEST_F(DeadlineMonitorFakeClock, SilentInstanceIsMissedOnlyPastThePeriodThenEveryPeriod) {
  DeadlineMonitor monitor(Duration{1, 0}, recorder_.callback(), /*is_writer=*/true);
  monitor.register_instance(handle(1));

  // From 1000 s the clock goes to 1001 s, where the silence equals the period and is no miss; the
  // next nanosecond makes it one.
  clock_.advance(1s);  // exactly one period: not yet missed
  let_monitor_pass();
  EXPECT_EQ(recorder_.count(), 0u);

  clock_.advance(1ns);
  std::vector<Report> reports = recorder_.wait_for(1);
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].kind, StatusKind::OFFERED_DEADLINE_MISSED);
  // The monitor names the instance and leaves both counts at 0.
  EXPECT_EQ(reports[0].status, DeadlineMissedStatus(OfferedDeadlineMissedStatus{0, 0, handle(1)}));
  EXPECT_TRUE(reports[0].in_listener);

  // The report started a new period: the next miss needs one more full period.
  clock_.advance(1s);
  let_monitor_pass();
  EXPECT_EQ(recorder_.count(), 1u);
  clock_.advance(1ns);
  EXPECT_EQ(recorder_.wait_for(2).size(), 2u);
}

// All three are registered at 0 ms. At 1200 ms instances 1 and 4 have been silent for 600 ms,
// while 2 would be overdue were it still watched. At 1700 ms they reach 1100 ms and are reported;
// 3 would be as late, had its update at 600 ms started a watch.
TEST_F(DeadlineMonitorFakeClock, UpdatesRegistrationsAndUnknownHandles) {
  DeadlineMonitor monitor(Duration{1, 0}, recorder_.callback(), /*is_writer=*/false);
  monitor.register_instance(handle(1));
  monitor.register_instance(handle(2));
  monitor.register_instance(handle(4));

  clock_.advance(600ms);
  monitor.update_instance(handle(1));
  monitor.register_instance(handle(4));  // registering again restarts the period
  monitor.unregister_instance(handle(2));
  monitor.update_instance(handle(3));  // unknown: must not start being watched
  monitor.unregister_instance(handle(3));

  clock_.advance(600ms);
  let_monitor_pass();
  EXPECT_EQ(recorder_.count(), 0u);

  clock_.advance(500ms);
  std::vector<Report> reports = recorder_.wait_for(2);
  // One more pass gives a surplus report time to arrive, so that the exact count below means
  // something.
  let_monitor_pass();
  ASSERT_EQ(recorder_.count(), 2u);
  std::set<InstanceHandle> missed;
  for (const Report& r : reports) {
    EXPECT_EQ(r.kind, StatusKind::REQUESTED_DEADLINE_MISSED);
    const auto* status = std::get_if<RequestedDeadlineMissedStatus>(&r.status);
    ASSERT_NE(status, nullptr);
    EXPECT_EQ(status->total_count, 0);
    EXPECT_EQ(status->total_count_change, 0);
    missed.insert(status->last_instance_handle);
  }
  EXPECT_EQ(missed, (std::set<InstanceHandle>{handle(1), handle(4)}));
}

TEST_F(DeadlineMonitorFakeClock, FailingCallbackDoesNotStopTheOtherReportsNorTheThread) {
  std::mutex mutex;
  std::condition_variable changed;
  std::multiset<InstanceHandle> seen;
  DeadlineMonitor monitor(
      Duration{1, 0},
      [&](StatusKind, const DeadlineMissedStatus& status) {
        // A writer's monitor sends the offered status; with `is_writer` false this `std::get`
        // would throw before anything is recorded.
        const InstanceHandle h = std::get<OfferedDeadlineMissedStatus>(status).last_instance_handle;
        {
          // Recording comes before the throw, so the failing call is counted too.
          std::lock_guard guard(mutex);
          seen.insert(h);
          changed.notify_all();
        }
        if (h == handle(1)) throw std::runtime_error("listener broke");
      },
      /*is_writer=*/true);
  monitor.register_instance(handle(1));
  monitor.register_instance(handle(2));

  // Answers a copy made under the lock, so the comparison needs none.
  auto wait_for_seen = [&](std::size_t n) {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, 5s, [&] { return seen.size() >= n; });
    return seen;
  };
  // Both instances miss in each round: two entries, then four. The second round shows that the
  // thread survived and that instance 1, whose callback threw, is still watched.
  clock_.advance(1001ms);
  EXPECT_EQ(wait_for_seen(2), (std::multiset<InstanceHandle>{handle(1), handle(2)}));
  clock_.advance(1001ms);
  EXPECT_EQ(wait_for_seen(4),
            (std::multiset<InstanceHandle>{handle(1), handle(1), handle(2), handle(2)}));
}

TEST(DeadlineMonitor, FailingCallbackIsLoggedWithTheMonitorContext) {
  test_support::TempDir dir;
  test_support::ChildResult r =
      test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
        common::init_logging();
        std::mutex mutex;
        std::condition_variable changed;
        int calls = 0;
        DeadlineMonitor monitor(
            Duration{0, 1'000'000},
            [&](StatusKind, const DeadlineMissedStatus&) {
              {
                std::lock_guard guard(mutex);
                ++calls;
                changed.notify_all();
              }
              throw std::runtime_error("deadline broke");
            },
            /*is_writer=*/true);
        monitor.register_instance(handle(1));
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 5s, [&] { return calls >= 1; });
        // The callback takes this mutex too, so holding it across `stop()` could leave the
        // monitor's thread blocked while `stop()` waits for it.
        lock.unlock();
        monitor.unregister_instance(handle(1));
        monitor.stop();
        return std::string(calls >= 1 ? "called" : "not called");
      });
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.report, "called");
  std::vector<test_support::LogLine> lines = test_support::parse_log_text(r.out);
  // With a period of 1 ms the callback may throw several times before the instance is
  // unregistered, so the number of lines is left open and the first is checked.
  ASSERT_FALSE(lines.empty()) << r.out;
  EXPECT_EQ(lines[0].message,
            "deadline_monitor: user listener panicked (deadline broke). The panic was contained "
            "so the DDS thread survives, but that callback did not complete.");
  EXPECT_EQ(lines[0].level, "ERROR");
  EXPECT_EQ(lines[0].target, "zorvane::utils::notify");
  EXPECT_EQ(lines[0].thread, "deadline_monitor");
}

TEST(DeadlineMonitor, PeriodBelowOneMillisecondWakesEveryMillisecond) {
  Recorder recorder;
  const auto start = std::chrono::steady_clock::now();
  DeadlineMonitor monitor(Duration{0, 100'000}, recorder.callback(), /*is_writer=*/true);
  monitor.register_instance(handle(1));
  std::this_thread::sleep_for(300ms);
  monitor.stop();
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  // Each pass reports the silent instance once and sleeps at least 1 ms first.
  const std::size_t reports = recorder.count();
  // The lower bound is loose, to allow for a busy machine. The upper one adds 1 because the cast
  // cuts fractions: 300.9 ms counts as 300.
  EXPECT_GE(reports, 10u);
  EXPECT_LE(reports, static_cast<std::size_t>(elapsed_ms) + 1);
}

TEST(DeadlineMonitor, StopDuringAWaitReturnsAfterAtMostThatWait) {
  Recorder recorder;
  DeadlineMonitor monitor(Duration{10, 0}, recorder.callback(), /*is_writer=*/false);
  monitor.register_instance(handle(1));
  // Gives the thread time to enter its wait. Sitting out the whole 10 s period would break the 1 s
  // bound below.
  std::this_thread::sleep_for(20ms);
  const auto start = std::chrono::steady_clock::now();
  monitor.stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
  monitor.stop();  // a second stop is harmless
  EXPECT_EQ(recorder.count(), 0u);
}

TEST(DeadlineMonitor, ReleasedFromItsOwnCallbackEndsWithoutJoiningItself) {
  std::mutex mutex;
  std::unique_ptr<DeadlineMonitor> monitor;
  auto sentinel = std::make_shared<int>(0);
  std::weak_ptr<int> watch = sentinel;
  monitor = std::make_unique<DeadlineMonitor>(
      Duration{0, 1'000'000},
      [&mutex, &monitor, sentinel](StatusKind, const DeadlineMissedStatus&) {
        std::unique_ptr<DeadlineMonitor> released;
        std::lock_guard guard(mutex);
        // Moving the pointer out leaves `monitor` null, which the last assertion looks for.
        released = std::move(monitor);
        released.reset();  // the destructor runs here, on the monitor thread
      },
      /*is_writer=*/true);
  sentinel.reset();
  {
    // The first report can come about 1 ms after registering and destroys the monitor. The lock
    // holds that callback back until `register_instance` has returned.
    std::lock_guard guard(mutex);
    monitor->register_instance(handle(1));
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
