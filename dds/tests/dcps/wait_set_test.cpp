#include "infrastructure/wait_set.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "common/clock.hpp"
#include "infrastructure/guard_condition.hpp"
#include "infrastructure/status_condition.hpp"
#include "infrastructure/waitset_callback_slot.hpp"

namespace zorvane::infrastructure {
namespace {

using std::chrono::milliseconds;
using std::chrono::steady_clock;

using WaitResult = DdsResult<ConditionSeq>;

// Long enough for a thread to be blocked in wait on a loaded machine, short enough to keep the
// tests quick; a wrong answer is never hidden by it, only a missed wake-up shows as a hang
// caught by the bounded future waits below.
constexpr milliseconds kSettle{100};
constexpr std::chrono::seconds kGenerous{20};

std::future<WaitResult> wait_async(WaitSet& ws, Duration timeout) {
  return std::async(std::launch::async, [&ws, timeout] { return ws.wait(timeout); });
}

// True when `result` holds exactly the one condition `expected`.
bool holds_only(const WaitResult& result, const Condition& expected) {
  return result.has_value() && result->size() == 1 &&
         (*result)[0]->identity() == expected.identity();
}

// A condition whose answer the test sets and whose wake-ups it sends by hand, so that a
// wake-up for a condition no longer triggered does not depend on thread timing.
class ScriptedCondition final : public Condition {
 public:
  enum class Answer { False, True, Fails };
  std::atomic<Answer> answer{Answer::False};

  void wake() const { slot_.notify(); }

  std::string debug_string() const override { return "ScriptedCondition"; }
  void set_waitset_callback(WaitSetId waitset, WaitSetCallback callback) override {
    slot_.set(waitset, std::move(callback));
  }
  std::uintptr_t identity() const override { return reinterpret_cast<std::uintptr_t>(&slot_); }
  DdsResult<bool> get_trigger_value() const override {
    const Answer a = answer.load();
    if (a == Answer::Fails) return fail_with("unreadable");
    return a == Answer::True;
  }

 private:
  WaitSetCallbackSlot slot_;
};

bool is_timeout(const WaitResult& result) {
  return !result.has_value() && result.error().kind() == DdsError::Kind::Timeout;
}

TEST(WaitSet, ZeroTimeOutAnswersAtOnce) {
  WaitSet ws;
  auto guard = std::make_shared<GuardCondition>();
  ASSERT_TRUE(ws.attach_condition(guard));
  ASSERT_TRUE(ws.attach_condition(StatusCondition()));

  const auto start = steady_clock::now();
  EXPECT_TRUE(is_timeout(ws.wait(Duration{0, 0})));
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2));

  ASSERT_TRUE(guard->set_trigger_value(true));
  const WaitResult triggered = ws.wait(Duration{0, 0});
  EXPECT_TRUE(holds_only(triggered, *guard));
  // Returning a guard condition does not reset it.
  EXPECT_TRUE(holds_only(ws.wait(Duration{0, 0}), *guard));
}

TEST(WaitSet, NanosecondsAboveOneSecondAreCarried) {
  WaitSet ws;
  const auto start = steady_clock::now();
  EXPECT_TRUE(is_timeout(ws.wait(Duration{0, 1'500'000'000})));
  const auto elapsed = steady_clock::now() - start;
  EXPECT_GE(elapsed, milliseconds(1500));
  EXPECT_LT(elapsed, milliseconds(1500) + kGenerous);
}

TEST(WaitSet, NegativeSecondsCountAsZero) {
  WaitSet ws;
  const auto start = steady_clock::now();
  EXPECT_TRUE(is_timeout(ws.wait(Duration{-5, 0})));
  EXPECT_LT(steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(WaitSet, InfiniteWaitEndsWhenAnotherThreadTriggers) {
  WaitSet ws;
  auto guard = std::make_shared<GuardCondition>();
  auto other = std::make_shared<GuardCondition>();
  ASSERT_TRUE(ws.attach_condition(guard));
  ASSERT_TRUE(ws.attach_condition(other));
  auto waiter = wait_async(ws, kDurationInfinite);
  auto second_waiter = wait_async(ws, kDurationInfinite);
  std::this_thread::sleep_for(kSettle);
  std::thread([&] { ASSERT_TRUE(guard->set_trigger_value(true)); }).join();
  ASSERT_EQ(waiter.wait_for(kGenerous), std::future_status::ready);
  ASSERT_EQ(second_waiter.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(holds_only(waiter.get(), *guard));
  EXPECT_TRUE(holds_only(second_waiter.get(), *guard));
}

TEST(WaitSet, WakeUpWithNothingTriggeredKeepsTheWaiterWaiting) {
  // A guard set true and back to false before the waiter looks: the waiter is woken but finds
  // nothing. An unreadable trigger value counts as not triggered.
  WaitSet ws;
  auto scripted = std::make_shared<ScriptedCondition>();
  auto unreadable = std::make_shared<ScriptedCondition>();
  unreadable->answer = ScriptedCondition::Answer::Fails;
  ASSERT_TRUE(ws.attach_condition(scripted));
  ASSERT_TRUE(ws.attach_condition(unreadable));

  // A timed waiter runs to its time-out.
  auto timed = wait_async(ws, Duration{0, 600'000'000});
  auto endless = wait_async(ws, kDurationInfinite);
  std::this_thread::sleep_for(kSettle);
  const auto start = steady_clock::now();
  scripted->wake();
  unreadable->wake();
  ASSERT_EQ(timed.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(is_timeout(timed.get()));
  EXPECT_GE(steady_clock::now() - start, milliseconds(400));

  // An endless waiter stays until a later trigger, and then answers it.
  EXPECT_EQ(endless.wait_for(kSettle), std::future_status::timeout);
  scripted->answer = ScriptedCondition::Answer::True;
  scripted->wake();
  ASSERT_EQ(endless.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(holds_only(endless.get(), *scripted));
}

TEST(WaitSet, AttachingATriggeredConditionWakesAWaiter) {
  WaitSet ws;
  auto waiter = wait_async(ws, kDurationInfinite);
  std::this_thread::sleep_for(kSettle);
  auto guard = std::make_shared<GuardCondition>();
  ASSERT_TRUE(guard->set_trigger_value(true));  // before attaching: no callback to call
  ASSERT_TRUE(ws.attach_condition(guard));
  ASSERT_EQ(waiter.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(holds_only(waiter.get(), *guard));
}

TEST(WaitSet, AttachTwiceKeepsOneEntryAndDetachNeedsAnAttachedCondition) {
  WaitSet ws;
  auto guard = std::make_shared<GuardCondition>();
  const GuardCondition never_attached;
  const DdsResult<void> detached = ws.detach_condition(never_attached);
  ASSERT_FALSE(detached.has_value());
  EXPECT_EQ(detached.error().kind(), DdsError::Kind::PreconditionNotMet);

  ASSERT_TRUE(ws.attach_condition(guard));
  // A copy is the same condition.
  ASSERT_TRUE(ws.attach_condition(std::make_shared<GuardCondition>(*guard)));
  EXPECT_EQ(ws.get_conditions().size(), 1u);

  EXPECT_TRUE(ws.detach_condition(*guard));
  EXPECT_TRUE(ws.get_conditions().empty());
  EXPECT_EQ(guard->debug_string(), "GuardCondition { trigger_value: false }");
  EXPECT_EQ(ws.detach_condition(*guard).error().kind(), DdsError::Kind::PreconditionNotMet);

  // A detached condition no longer wakes the wait-set.
  ASSERT_TRUE(guard->set_trigger_value(true));
  EXPECT_TRUE(is_timeout(ws.wait(Duration{0, 0})));
}

TEST(WaitSet, OneConditionWakesEveryWaitSetItIsAttachedTo) {
  auto guard = std::make_shared<GuardCondition>();
  WaitSet first;
  WaitSet second;
  EXPECT_EQ(second.id(), first.id() + 1);
  ASSERT_TRUE(first.attach_condition(guard));
  ASSERT_TRUE(second.attach_condition(guard));

  auto on_first = wait_async(first, kDurationInfinite);
  auto on_second = wait_async(second, kDurationInfinite);
  std::this_thread::sleep_for(kSettle);
  ASSERT_TRUE(guard->set_trigger_value(true));
  ASSERT_EQ(on_first.wait_for(kGenerous), std::future_status::ready);
  ASSERT_EQ(on_second.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(holds_only(on_first.get(), *guard));
  EXPECT_TRUE(holds_only(on_second.get(), *guard));

  // Detaching from one wait-set leaves the other waking on it.
  ASSERT_TRUE(guard->set_trigger_value(false));
  ASSERT_TRUE(first.detach_condition(*guard));
  auto again = wait_async(second, kDurationInfinite);
  std::this_thread::sleep_for(kSettle);
  ASSERT_TRUE(guard->set_trigger_value(true));
  ASSERT_EQ(again.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(holds_only(again.get(), *guard));
  EXPECT_TRUE(is_timeout(first.wait(Duration{0, 0})));
}

TEST(WaitSet, ReleasedWaitSetLeavesNoCallbackBehind) {
  StatusCondition condition;
  {
    WaitSet ws;
    ASSERT_TRUE(ws.attach_condition(condition));
    EXPECT_THAT(condition.debug_string(), ::testing::EndsWith("waitset_callback: Some(..) }"));
  }
  EXPECT_EQ(condition.debug_string(),
            "StatusCondition { entity: None, enabled_statuses: 32767, status_changes: 0, "
            "waitset_callback: None }");
}

TEST(WaitSet, StatusConditionWakesOnlyForEnabledStatuses) {
  WaitSet ws;
  StatusCondition condition;
  ASSERT_TRUE(condition.set_enabled_statuses(StatusKind::DATA_AVAILABLE));
  ASSERT_TRUE(ws.attach_condition(condition));

  auto waiter = wait_async(ws, kDurationInfinite);
  std::this_thread::sleep_for(kSettle);
  ASSERT_TRUE(condition.set_status_changes(StatusKind::INCONSISTENT_TOPIC, true));
  EXPECT_EQ(waiter.wait_for(kSettle), std::future_status::timeout);
  // One enabled bit among others is enough.
  ASSERT_TRUE(condition.set_status_changes(
      StatusKind::DATA_AVAILABLE | StatusKind::SUBSCRIPTION_MATCHED, true));
  ASSERT_EQ(waiter.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(holds_only(waiter.get(), condition));
}

TEST(WaitSet, TimeOutIsMeasuredOnTheProcessClock) {
  common::ManualClock manual(std::chrono::seconds(100));
  common::ScopedClockOverride override_clock(manual);
  WaitSet ws;
  auto scripted = std::make_shared<ScriptedCondition>();
  ASSERT_TRUE(ws.attach_condition(scripted));
  auto waiter = wait_async(ws, Duration{3600, 0});
  std::this_thread::sleep_for(kSettle);
  EXPECT_EQ(waiter.wait_for(kSettle), std::future_status::timeout);
  manual.advance(std::chrono::seconds(3600));
  // A wake-up that finds nothing triggered makes the waiter read the clock again.
  scripted->wake();
  ASSERT_EQ(waiter.wait_for(kGenerous), std::future_status::ready);
  EXPECT_TRUE(is_timeout(waiter.get()));
}

}  // namespace
}  // namespace zorvane::infrastructure
