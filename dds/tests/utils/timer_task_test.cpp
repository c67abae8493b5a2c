// The timer task's rules, on a clock the test moves by hand.
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "common/clock.hpp"
#include "utils/timer/timer_task_internal.hpp"
#include "utils/timer_test_util.hpp"

namespace zorvane::utils::timer {
namespace {

using namespace std::chrono_literals;
using test_support::entity;
using test_support::guid;
namespace msg = timer_message;

// Drives the timer task directly, without a thread. Time moves only when a test advances the
// clock, so deadlines can be checked to the nanosecond.
class TimerTaskTest : public ::testing::Test {
 protected:
  common::ManualClock clock_{10s};
  // Declared after the clock it points to and before the task, so the override is in place for the
  // task's whole life and is undone before the clock is destroyed.
  common::ScopedClockOverride override_{clock_};
  TimerTask task_;
  std::vector<TimerKey> fired_;

  // Keeps its own copy of the key and appends it on each firing, so the list shows both how often
  // and in which order timers fired.
  TimerCallback recorder(const TimerKey& key) {
    return make_timer_callback([this, key] { fired_.push_back(key); });
  }
  // Wraps one request in a batch of its own. Rules that concern several requests in one batch need
  // a batch built by hand.
  void apply(TimerMessage m) {
    std::vector<TimerMessage> batch;
    batch.push_back(std::move(m));
    task_.apply(std::move(batch));
  }
  void add(const TimerKey& key, TimerPeriod period, bool repeat) {
    apply(msg::Add{key, period, recorder(key), repeat});
  }
  // One pass of the loop after moving the clock on.
  std::size_t pass_after(std::chrono::nanoseconds step) {
    clock_.advance(step);
    // The result counts recorded firings, so a callback that does not come from the recorder is
    // not included.
    const std::size_t before = fired_.size();
    task_.fire_due();
    return fired_.size() - before;
  }
};

const TimerKey kA = TimerKey::entity(1, entity(1));
const TimerKey kB = TimerKey::entity(1, entity(2));

TEST_F(TimerTaskTest, OneShotFiresOnceAtItsDeadlineAndIsGone) {
  add(kA, 100ms, false);
  EXPECT_EQ(task_.time_to_next_deadline(), 100ms);
  // The deadline is inclusive: nothing at 99 ms, and the timer fires at exactly 100 ms.
  EXPECT_EQ(pass_after(99ms), 0u);
  EXPECT_EQ(pass_after(1ms), 1u);
  EXPECT_EQ(task_.timer_count(), 0u);
  EXPECT_EQ(task_.time_to_next_deadline(), std::nullopt);  // idle: nothing to wake up for
  EXPECT_EQ(pass_after(10s), 0u);
  apply(msg::Remove{kA});  // nothing left to remove
}

TEST_F(TimerTaskTest, RepeatingTimerCatchesUpOncePerPassWithoutDrift) {
  add(kA, 100ms, true);
  EXPECT_EQ(pass_after(100ms), 1u);
  // Fall 350 ms behind: firings 2, 3 and 4 are overdue, one per pass.
  EXPECT_EQ(pass_after(350ms), 1u);
  // Two firings are still overdue, and the task then asks for the shortest wait of 1 ns, not zero
  // or a negative time.
  EXPECT_EQ(task_.time_to_next_deadline(), 1ns);
  EXPECT_EQ(pass_after(1ns), 1u);
  EXPECT_EQ(pass_after(1ns), 1u);
  // Caught up: the fifth firing is still due at start + 5 x period.
  EXPECT_EQ(task_.time_to_next_deadline(), 500ms - 450ms - 2ns);
  // The clock stands at 450 ms and 2 ns, so this step lands exactly on 500 ms. Deadlines are
  // counted from the start and not from the late passes, so the fifth firing is on time and the
  // next is due at 600 ms.
  EXPECT_EQ(pass_after(50ms - 2ns), 1u);
  EXPECT_EQ(task_.time_to_next_deadline(), 100ms);
}

TEST_F(TimerTaskTest, EqualDeadlinesFireInKeyOrder) {
  // Added in a mixed order, so firing in the order of insertion would not match the expected list.
  const TimerKey keys[] = {TimerKey::guid(8, guid(1, 1)), TimerKey::entity(1, entity(2)),
                           TimerKey::entity_guid(3, entity(0), guid(0, 0)),
                           TimerKey::entity(1, entity(1)), TimerKey::entity(0, entity(9))};
  for (const auto& k : keys) add(k, 100ms, false);
  EXPECT_EQ(pass_after(100ms), 5u);
  // Kind 0 comes first, then the two of kind 1 by entity id, then kind 3 and kind 8. The larger
  // entity id of the first key does not matter, because the kind ranks higher.
  const std::vector<TimerKey> expected = {keys[4], keys[3], keys[1], keys[2], keys[0]};
  EXPECT_EQ(fired_, expected);
}

TEST_F(TimerTaskTest, DuplicateAddKeepsTheRunningTimerAndReleasesTheNewCallback) {
  add(kA, 100ms, false);
  auto spare = make_timer_callback([] { FAIL() << "duplicate callback ran"; });
  std::weak_ptr<const std::function<void()>> watch = spare;
  // Differs from the running timer in period, callback and repetition, so taking over any of them
  // would show up in the checks below.
  apply(msg::Add{kA, 30ms, std::move(spare), true});
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(pass_after(30ms), 0u);
  // 100 ms after the first add: the duplicate neither shortened nor restarted the wait.
  EXPECT_EQ(pass_after(70ms), 1u);
  EXPECT_EQ(task_.timer_count(), 0u);  // still the one-shot
}

TEST_F(TimerTaskTest, PauseHoldsTheTimerAndResumeCountsAFullPeriodFromThen) {
  add(kA, 1s, true);
  EXPECT_EQ(pass_after(300ms), 0u);
  apply(msg::Pause{kA});
  EXPECT_EQ(task_.time_to_next_deadline(), std::nullopt);
  // Time spent in the pause builds up no overdue firings, however many periods pass.
  EXPECT_EQ(pass_after(5s), 0u);
  apply(msg::Resume{kA});
  apply(msg::Resume{kA});  // not paused any more: ignored
  // Only 700 ms were left when the timer was paused. A resume that continued the old count would
  // already have fired by now.
  EXPECT_EQ(pass_after(999ms), 0u);
  EXPECT_EQ(pass_after(1ms), 1u);
  EXPECT_EQ(task_.time_to_next_deadline(), 1s);
}

TEST_F(TimerTaskTest, RescheduleOfAPausedTimerOnlyChangesItsPeriod) {
  add(kA, 1s, true);
  apply(msg::Pause{kA});
  // Rescheduling must not end the pause. The new period is merely stored and takes effect at the
  // resume.
  apply(msg::Reschedule{kA, 200ms});
  EXPECT_EQ(task_.time_to_next_deadline(), std::nullopt);
  EXPECT_EQ(pass_after(2s), 0u);
  apply(msg::Resume{kA});
  EXPECT_EQ(task_.time_to_next_deadline(), 200ms);
}

TEST_F(TimerTaskTest, RescheduleOfARunningTimerRestartsFromTheRequest) {
  add(kA, 1s, true);
  EXPECT_EQ(pass_after(500ms), 0u);
  apply(msg::Reschedule{kA, 200ms});
  // The request came at 500 ms, so the firing is due at 700 ms. The old schedule would have waited
  // until 1000 ms.
  EXPECT_EQ(pass_after(200ms), 1u);
  EXPECT_EQ(pass_after(200ms), 1u);
  EXPECT_EQ(task_.time_to_next_deadline(), 200ms);
}

TEST_F(TimerTaskTest, RequestsForUnknownKeysAreIgnored) {
  add(kA, 100ms, false);
  apply(msg::Remove{kB});
  apply(msg::Pause{kB});
  apply(msg::Resume{kB});
  // A reschedule must not create a timer for a key that does not exist, which the count below
  // confirms.
  apply(msg::Reschedule{kB, 1ms});
  EXPECT_EQ(task_.timer_count(), 1u);
  EXPECT_EQ(task_.time_to_next_deadline(), 100ms);
}

TEST_F(TimerTaskTest, RemoveOfAPausedTimerReleasesIt) {
  auto cb = recorder(kA);
  // After the callback is moved into the add, the task holds the sole reference, so expiry shows
  // that the paused timer was really dropped.
  std::weak_ptr<const std::function<void()>> watch = cb;
  apply(msg::Add{kA, 100ms, std::move(cb), true});
  apply(msg::Pause{kA});
  apply(msg::Remove{kA});
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(task_.timer_count(), 0u);
}

TEST_F(TimerTaskTest, RemoveEntityTakesOnlyKindsZeroToSevenOfThatEntity) {
  const auto e = entity(5);
  // Several kept keys carry this GUID, so a removal that matched on the entity id inside a GUID
  // would take too many.
  const auto g = guid(1, 5);  // a GUID of the same entity
  const std::vector<TimerKey> removed = {
      TimerKey::entity(0, e),         TimerKey::entity(1, e),
      TimerKey::entity_guid(2, e, g), TimerKey::entity_guid(3, e, g),
      TimerKey::entity_guid(4, e, g), TimerKey::entity_guid_sequence(e, g, {0, 1}),
      TimerKey::entity_guid(6, e, g), TimerKey::entity_guid(7, e, g)};
  // Another entity of kind 0, and kinds that mention the same entity or GUID but must survive its
  // removal.
  const std::vector<TimerKey> kept = {TimerKey::entity(0, entity(6)),
                                      TimerKey::guid(8, g),
                                      TimerKey::guid(9, g),
                                      TimerKey::entity_guid_byte(10, e, g, 0),
                                      TimerKey::entity_guid_byte(11, e, g, 0),
                                      TimerKey::number(5),
                                      TimerKey::prefix(g.prefix),
                                      TimerKey::guid(14, g),
                                      TimerKey::thread_monitor(),
                                      TimerKey::entity_guid_byte(e, g, 0)};
  for (const auto& k : removed) add(k, 100ms, false);
  for (const auto& k : kept) add(k, 100ms, false);
  apply(msg::RemoveEntity{e});
  // All timers share one deadline, so a single pass fires every survivor and the count shows how
  // many are left.
  EXPECT_EQ(pass_after(100ms), kept.size());
  std::vector<TimerKey> expected = kept;
  // Equal deadlines fire in key order, while the list above is not written in that order.
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(fired_, expected);
}

TEST_F(TimerTaskTest, ShutdownDropsTheRestOfItsBatch) {
  auto cb = recorder(kB);
  std::weak_ptr<const std::function<void()>> watch = cb;
  // Built by hand because both requests must be in the same batch, with the shutdown in front.
  std::vector<TimerMessage> batch;
  batch.push_back(msg::Shutdown{});
  batch.push_back(msg::Add{kB, 1ms, std::move(cb), false});
  task_.apply(std::move(batch));
  EXPECT_FALSE(task_.running());
  // The dropped add must be released with its batch, or its callback would stay alive after the
  // task has ended.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(task_.timer_count(), 0u);
}

TEST_F(TimerTaskTest, AFailingCallbackCountsAsAFiringAndOthersStillRun) {
  apply(msg::Add{kA, 100ms, make_timer_callback([] { throw std::runtime_error("boom"); }), true});
  add(kB, 100ms, false);
  // Both callbacks run, but the failing one records nothing, so the single count is the other
  // timer firing after the failure.
  EXPECT_EQ(pass_after(100ms), 1u);
  // The failing timer repeats and stays scheduled: its next firing is due at 200 ms, just as after
  // a successful one.
  EXPECT_EQ(task_.time_to_next_deadline(), 100ms);
}

}  // namespace
}  // namespace zorvane::utils::timer
