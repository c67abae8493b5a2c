// The timer service on its own thread, against the real clock (generous bounds).
#include "utils/timer/timer_handler.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <latch>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/thread_name.hpp"
#include "utils/threads/thread_registry.hpp"
#include "utils/timer_test_util.hpp"

namespace zorvane::utils::timer {
namespace {

using namespace std::chrono_literals;
using test_support::entity;
using test_support::eventually;
using test_support::Firings;
using utils::threads::ThreadRegistry;
using Clock = std::chrono::steady_clock;

using CallbackWatch = std::weak_ptr<const std::function<void()>>;

// Two distinct keys: requests for the second one can start the thread or mark a place in the queue
// without touching the timer under the first.
const TimerKey kKey = TimerKey::entity(1, entity(1));
const TimerKey kOther = TimerKey::entity(1, entity(2));

// Gives each test its own prefix and so its own handler and thread. The callbacks refer to members
// of the fixture, so the thread must be stopped before those members are destroyed.
class TimerHandlerTest : public ::testing::Test {
 protected:
  void TearDown() override {
    handler_->stop();
    // Creating a handler also enters it in a shared map. Without this the map would keep the
    // handler alive after the test.
    TimerHandler::erase(prefix_);
  }

  const types::GuidPrefix prefix_ = test_support::fresh_prefix();
  std::shared_ptr<TimerHandler> handler_ = TimerHandler::create(prefix_);
  Firings firings_;
};

TEST_F(TimerHandlerTest, OneShotFiresOnceAfterItsPeriodAndIsReleased) {
  auto cb = make_timer_callback([this] { firings_.record(); });
  CallbackWatch watch = cb;
  // Taken before the request is posted, so the measured delay includes the posting and cannot come
  // out shorter than the period.
  const auto posted = Clock::now();
  handler_->add(kKey, 100ms, std::move(cb), false);
  ASSERT_TRUE(firings_.wait_for_count(1));
  EXPECT_GE(firings_.times()[0] - posted, 100ms);
  // The firing is recorded inside the callback, and the timer thread lets go of the callback only
  // after it returns, so the release may come a little later.
  EXPECT_TRUE(eventually([&] { return watch.expired(); }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(firings_.count(), 1u);
}

TEST_F(TimerHandlerTest, SlowRepeatingCallbackDoesNotDelayLaterFirings) {
  // Each run takes 80 % of the period; counted from the end of each run, ten firings would
  // need 1.8 s.
  const auto posted = Clock::now();
  handler_->add(kKey, 100ms, make_timer_callback([this] {
                  firings_.record();
                  std::this_thread::sleep_for(80ms);
                }),
                true);
  ASSERT_TRUE(firings_.wait_for_count(10));
  const auto times = firings_.times();
  // Firing i, counted from zero, is due at i + 1 periods after the add, so none may come early:
  // the first not before 100 ms, the tenth not before 1000 ms.
  for (std::size_t i = 0; i < 10; ++i) EXPECT_GE(times[i] - posted, (i + 1) * 100ms) << i;
  // The tenth firing is due at 1000 ms, which leaves 500 ms for scheduling delays.
  EXPECT_LT(times[9] - posted, 1500ms);
}

TEST_F(TimerHandlerTest, PauseAndResumeOnTheThread) {
  handler_->add(kKey, 200ms, make_timer_callback([this] { firings_.record(); }), true);
  // Posted right behind the add, so the timer is held well before its first 200 ms are over. The
  // sleep then covers two whole periods.
  handler_->pause(kKey);
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(firings_.count(), 0u);
  const auto resumed = Clock::now();
  handler_->resume(kKey);
  ASSERT_TRUE(firings_.wait_for_count(1));
  // Resuming starts a full period again; time counted before the pause is not credited.
  EXPECT_GE(firings_.times()[0] - resumed, 200ms);
}

TEST_F(TimerHandlerTest, CallbackRemovingItsOwnKeyFiresOnce) {
  // A plain pointer, because a shared pointer kept in a timer of the same handler would make the
  // handler own itself.
  TimerHandler* self = handler_.get();
  handler_->add(kKey, 100ms, make_timer_callback([this, self] {
                  firings_.record();
                  self->remove(kKey);
                }),
                true);
  ASSERT_TRUE(firings_.wait_for_count(1));
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(firings_.count(), 1u);
}

TEST_F(TimerHandlerTest, ShutdownThenAddInOneBatchEndsTheThreadAndDropsTheAdd) {
  // Posted from a callback, so the thread takes both requests in one batch.
  handler_->remove(kOther);  // the first request starts the thread
  // Seeing the thread listed first matters: otherwise the empty registry awaited below could just
  // mean that the thread had not started yet.
  ASSERT_TRUE(eventually([&] { return ThreadRegistry::threads(prefix_).size() == 1; }));
  auto late = make_timer_callback([this] { firings_.record(); });
  CallbackWatch watch = late;
  TimerHandler* self = handler_.get();
  // The late callback is captured by reference and moved into the second request, which then is
  // its sole owner. Its release therefore shows that the request was dropped.
  handler_->add(kKey, 50ms, make_timer_callback([self, &late] {
                  self->send_message(timer_message::Shutdown{});
                  self->add(kOther, 1ms, std::move(late), false);
                }),
                false);
  EXPECT_TRUE(eventually([&] { return ThreadRegistry::threads(prefix_).empty(); }));
  // Checked without polling, so the dropped request must be released before the thread leaves the
  // registry.
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(firings_.count(), 0u);
}

TEST_F(TimerHandlerTest, StopJoinsTheThreadAndReleasesTheTimers) {
  handler_->remove(kOther);  // the first request starts the thread
  ASSERT_TRUE(eventually([&] { return ThreadRegistry::threads(prefix_).size() == 1; }));
  auto cb = make_timer_callback([] {});
  CallbackWatch watch = cb;
  // With a period of one hour the timer cannot fire during the test, so the callback can be
  // released only by the stop.
  handler_->add(kKey, 1h, std::move(cb), true);
  handler_->pause(kOther);  // a request behind the add, to know the add was applied
  std::this_thread::sleep_for(100ms);
  handler_->stop();
  // The thread unregisters last, so a joined thread is no longer registered.
  EXPECT_TRUE(ThreadRegistry::threads(prefix_).empty());
  EXPECT_TRUE(watch.expired());
}

TEST_F(TimerHandlerTest, RequestAfterStopIsNeverAppliedAndReleasedWithTheHandler) {
  handler_->stop();
  auto cb = make_timer_callback([this] { firings_.record(); });
  CallbackWatch watch = cb;
  // No thread takes this request any more. It stays with the handler and keeps its callback alive,
  // which the check after the sleep confirms.
  handler_->add(kKey, 1ms, std::move(cb), false);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(firings_.count(), 0u);
  EXPECT_FALSE(watch.expired());
  // The map and the fixture each hold a reference, and both must go before the handler and its
  // waiting request are destroyed.
  TimerHandler::erase(prefix_);
  handler_.reset();
  EXPECT_TRUE(watch.expired());
  handler_ = TimerHandler::create(prefix_);  // for TearDown
}

TEST_F(TimerHandlerTest, CallbacksRunOnTheNamedTimerThread) {
  std::string name, comm;
  handler_->add(kKey, 10ms, make_timer_callback([&] {
                  name = common::current_thread_name();
                  std::ifstream in("/proc/self/task/" + std::to_string(gettid()) + "/comm");
                  std::getline(in, comm);
                  // Recorded last, so when the wait for this firing returns both strings have been
                  // written and can be read by the test.
                  firings_.record();
                }),
                false);
  ASSERT_TRUE(firings_.wait_for_count(1));
  EXPECT_EQ(name, "timer task thread");
  // The kernel keeps 15 bytes of the name, so the last two letters are cut off.
  EXPECT_EQ(comm, "timer task thre");
  // The one-shot timer is already done, yet the thread is still listed: it does not end when it
  // runs out of timers.
  const auto registered = ThreadRegistry::threads(prefix_);
  ASSERT_EQ(registered.size(), 1u);
  EXPECT_EQ(registered[0].name, "timer task thread");
}

TEST(TimerHandlerMap, RacingFirstCallsAndRequestsGetOneHandlerAndOneThread) {
  const auto prefix = test_support::fresh_prefix();
  constexpr int kThreads = 8;
  // Releases the eight threads together, once the last has arrived, so that their first calls
  // really compete.
  std::latch go(kThreads);
  // Sized beforehand so that each thread writes only its own slot, which needs no lock.
  std::vector<std::shared_ptr<TimerHandler>> got(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i)
    threads.emplace_back([&, i] {
      go.arrive_and_wait();
      got[i] = TimerHandler::create(prefix);
      got[i]->remove(kKey);  // racing first requests start one thread
    });
  for (auto& t : threads) t.join();
  for (const auto& h : got) EXPECT_EQ(h, got[0]);
  ASSERT_TRUE(eventually([&] { return !ThreadRegistry::threads(prefix).empty(); }));
  // Gives a surplus thread, had one been started, time to register and be counted.
  std::this_thread::sleep_for(200ms);
  EXPECT_EQ(ThreadRegistry::threads(prefix).size(), 1u);
  EXPECT_EQ(TimerHandler::find(prefix), got[0]);
  got[0]->stop();
  TimerHandler::erase(prefix);
}

// A removal after shut-down finds nothing and so starts nothing: `find` never makes a handler.
TEST(TimerHandlerMap, FindNeverCreatesAndAnswersOnlyWhatCreateMade) {
  const auto prefix = test_support::fresh_prefix();
  EXPECT_EQ(TimerHandler::find(prefix), nullptr);
  std::this_thread::sleep_for(50ms);
  EXPECT_TRUE(ThreadRegistry::threads(prefix).empty());
  EXPECT_EQ(TimerHandler::find(prefix), nullptr) << "the first find left no entry";

  const auto created = TimerHandler::create(prefix);
  EXPECT_EQ(TimerHandler::find(prefix), created);
  created->stop();
  TimerHandler::erase(prefix);
  EXPECT_EQ(TimerHandler::find(prefix), nullptr);
}

TEST(TimerHandlerMap, TwoPrefixesGetTwoHandlersWithTheirOwnThreads) {
  const auto p1 = test_support::fresh_prefix();
  const auto p2 = test_support::fresh_prefix();
  auto h1 = TimerHandler::create(p1);
  auto h2 = TimerHandler::create(p2);
  EXPECT_NE(h1, h2);
  // A handler whose timers are never used runs no thread; the first request starts it.
  EXPECT_TRUE(ThreadRegistry::threads(p1).empty());
  // The key is unknown to this handler, so the removal has no effect beyond starting the thread.
  h1->remove(kKey);
  h2->remove(kKey);
  ASSERT_TRUE(eventually([&] {
    return ThreadRegistry::threads(p1).size() == 1 && ThreadRegistry::threads(p2).size() == 1;
  }));
  EXPECT_NE(ThreadRegistry::threads(p1)[0].tid, ThreadRegistry::threads(p2)[0].tid);
  for (const auto& [p, h] : {std::pair{p1, h1}, std::pair{p2, h2}}) {
    h->stop();
    TimerHandler::erase(p);
  }
}

TEST(TimerHandlerMap, LastReleaseOnTheTimerThreadDetachesIt) {
  // The callback holds the only reference left; dropping it there must not join itself.
  const auto prefix = test_support::fresh_prefix();
  auto handler = TimerHandler::create(prefix);
  TimerHandler::erase(prefix);
  // The callback's captured copy is const, so the handler reference sits one level deeper, where
  // the callback can still reset it.
  auto held = std::make_shared<std::shared_ptr<TimerHandler>>(handler);
  std::weak_ptr<TimerHandler> watch = handler;
  handler->add(kKey, 10ms, make_timer_callback([held] { held->reset(); }), false);
  // Done well within the 10 ms before the timer fires, this leaves the callback's slot as the last
  // owner, so the handler is destroyed on its own timer thread.
  handler.reset();
  EXPECT_TRUE(eventually([&] { return watch.expired(); }));
  EXPECT_TRUE(eventually([&] { return ThreadRegistry::threads(prefix).empty(); }));
}

}  // namespace
}  // namespace zorvane::utils::timer
