/*
 * Tests the path of a send command from the posting thread through the command queue to the
 * sending thread of a participant. The handler tests cover the registry, which holds one handler
 * with one thread per participant, as well as waking the thread and stopping it. The ThreadBatch
 * tests check how wake-ups are put off until a batch ends or is flushed, and the CommandQueue
 * tests check the queue without a thread. A handler is shut down in order: the participant is
 * asked to stop, the handler is stopped, and then it is removed from the registry.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/child_process.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/task/command_queue.hpp"
#include "rtps/task/sending_handler.hpp"
#include "sending_test_util.hpp"

namespace zorvane::rtps::task {
namespace {

using namespace test_support;
using std::chrono::milliseconds;

// The two commands are of different kinds, so the tests of the queue's order can tell them apart.
const SendCommand kHeartbeat{WriterHeartbeat{{{0, 0, 1}, {0x02}}}};
const SendCommand kRemoved{ChangeRemoved{1, {0, 4}, {{0, 0, 1}, {0x02}}}};

class SendingHandlerTest : public SendingTest {};

TEST_F(SendingHandlerTest, SecondGetOrCreateReturnsTheSameHandlerWithOneThread) {
  const auto handler = start_handler();
  // A port is needed only to make the handler. Once it exists, a call without a port or with
  // another one returns it as it is.
  EXPECT_EQ(SendingHandler::get_or_create(participant, std::nullopt), handler);
  EXPECT_EQ(SendingHandler::get_or_create(participant, 9999), handler);
  EXPECT_EQ(SendingHandler::lookup(participant->guid()), handler);
  // Handed to the participant, so that its writers post to it.
  EXPECT_EQ(participant->services()->sending_handler(), handler);
  ASSERT_TRUE(eventually([&] { return sending_threads(participant->guid_prefix()) == 1; }));
  // The wait above ends as soon as one thread is seen. The pause gives a surplus thread time to
  // appear before the count is checked again.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(sending_threads(participant->guid_prefix()), 1u);
}

TEST_F(SendingHandlerTest, MakingAHandlerWithoutPortIsFatal) {
  // The statement runs in a child process, which is the one that dies, so the test can go on with
  // its lookup.
  EXPECT_DEATH(SendingHandler::get_or_create(participant, std::nullopt),
               "port must be set before spawning event loop");
  EXPECT_EQ(SendingHandler::lookup(participant->guid()), nullptr);
}

// Run by the test below in a new process of this binary: a fork would inherit the registry
// that earlier tests made.
TEST(SendingHandlerFreshProcess, LookupProbe) {
  // An ordinary run of all tests skips the probe, since the registry may exist by then. The test
  // that starts the new process sets the variable.
  if (std::getenv("ZORVANE_TEST_FRESH_LOOKUP_PROBE") == nullptr) {
    GTEST_SKIP() << "runs in its own process only";
  }
  // This has to come first, as it shows that the process starts without a registry. The last check
  // then proves that neither the lookup nor the removal made one.
  ASSERT_FALSE(SendingHandler::registry_exists());
  const types::Guid guid{types::generate_guid_prefix(), {{0, 0, 1}, {0xc1}}};
  EXPECT_EQ(SendingHandler::lookup(guid), nullptr);
  SendingHandler::remove(guid);
  EXPECT_FALSE(SendingHandler::registry_exists());
}

TEST(SendingHandlerRegistry, LookupOnAFreshProcessDoesNotMakeTheRegistry) {
  // On Linux this link leads to the running binary, so the probe comes from the same build.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe");
  zorvane::test_support::TempDir dir;
  const auto out = dir.path() / "probe.txt";
  // An assignment in front of a shell command sets the variable for that command alone, so this
  // process's environment stays unchanged. The quotes keep paths with spaces in one piece.
  const std::string command = "ZORVANE_TEST_FRESH_LOOKUP_PROBE=1 '" + self +
                              "' --gtest_filter=SendingHandlerFreshProcess.LookupProbe > '" +
                              out.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const std::string text = zorvane::test_support::read_file(out);
  EXPECT_EQ(status, 0) << text;
  // Exit status 0 is not enough, because a skipped test or a filter that matches nothing also ends
  // with it. The text shows that the probe really ran and passed.
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
}

// Two threads making the handler of one participant at once get one handler, the one the
// participant's writers reach, with one thread.
TEST(SendingHandlerRegistry, ConcurrentMakingStartsOneThread) {
  // A race need not show in one attempt, so each round repeats it with a new participant that has
  // no handler yet.
  for (int round = 0; round < 10; ++round) {
    entities::participant::test_support::FakeLogicFactory factory;
    auto participant = RtpsParticipant::create(0, 0, {}, {}, {});
    participant->init_logics(std::make_shared<zorvane::test_support::FakeTransport>(),
                             infrastructure::PropertyQosPolicy{}, factory);
    std::latch start(2);
    std::shared_ptr<SendingHandler> made[2];
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) {
      // The index is captured by value because the loop goes on changing it. Each thread writes
      // its own slot, and the slots are read after the joins, so they need no lock.
      threads.emplace_back([&, i] {
        start.arrive_and_wait();
        made[i] = SendingHandler::get_or_create(participant, 7410);
      });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(made[0], made[1]);
    EXPECT_EQ(participant->services()->sending_handler(), made[0]);
    // Waiting for at least one thread lets a surplus one through to the exact count below, where
    // it fails with the number of the round.
    EXPECT_TRUE(eventually([&] { return sending_threads(participant->guid_prefix()) >= 1; }));
    std::this_thread::sleep_for(milliseconds(20));
    EXPECT_EQ(sending_threads(participant->guid_prefix()), 1u) << "round " << round;

    participant->request_stop();
    // Stopping waits for the thread to end, which is why the count of 0 below is checked at once
    // and without polling.
    EXPECT_TRUE(made[0]->stop().has_value());
    SendingHandler::remove(participant->guid());
    EXPECT_EQ(sending_threads(participant->guid_prefix()), 0u);
    utils::timer::TimerHandler::erase(participant->guid_prefix());
  }
}

TEST_F(SendingHandlerTest, LoopEndsWithinOnePollOfTheStopFlagWithoutAWakeUp) {
  const auto handler = start_handler();
  ASSERT_TRUE(eventually([&] { return sending_threads(participant->guid_prefix()) == 1; }));
  std::this_thread::sleep_for(milliseconds(50));  // asleep in its poll
  const auto asked = std::chrono::steady_clock::now();
  participant->request_stop();
  ASSERT_TRUE(eventually([&] { return sending_threads(participant->guid_prefix()) == 0; },
                         milliseconds(3000)));
  // The limit leaves room for one full poll of a second plus scheduling delays, while the longer
  // wait above lets a slow end be reported with its time.
  EXPECT_LT(std::chrono::steady_clock::now() - asked, milliseconds(2000));

  // Nothing runs them any more: they wait for `stop`, which drops them.
  handler->send_command(kHeartbeat);
  // The stop flag ends the loop but does not close the queue, so a post is still accepted until
  // the handler itself is stopped.
  EXPECT_EQ(handler->queued_commands(), 1u);
  EXPECT_TRUE(handler->stop().has_value());
  EXPECT_EQ(handler->queued_commands(), 0u);
}

// Only the post that finds the queue empty wakes the task: bursts from several threads, each
// posted while the task sleeps in its poll, must still be taken at once, not after the poll's
// one-second time-out.
TEST_F(SendingHandlerTest, BurstsFromSeveralThreadsAreTakenWithoutWaitingForThePoll) {
  const auto handler = start_handler();
  ASSERT_TRUE(eventually([&] { return sending_threads(participant->guid_prefix()) == 1; }));
  for (int round = 0; round < 10; ++round) {
    std::this_thread::sleep_for(milliseconds(20));  // asleep in its poll
    const auto posted = std::chrono::steady_clock::now();
    std::latch go(4);
    std::vector<std::jthread> posters;
    for (int t = 0; t < 4; ++t) {
      posters.emplace_back([&] {
        go.arrive_and_wait();
        for (int i = 0; i < 200; ++i) handler->send_command(kRemoved);
      });
    }
    // Clearing the vector joins the threads, so all 800 commands have been posted before the wait
    // for an empty queue begins. Otherwise the queue could look empty before the first post.
    posters.clear();
    ASSERT_TRUE(eventually([&] { return handler->queued_commands() == 0; }, milliseconds(3000)));
    // The task fell asleep about 20 ms before the burst, so a lost wake-up would cost nearly a
    // whole second. A limit of 800 ms tells the two apart.
    EXPECT_LT(std::chrono::steady_clock::now() - posted, milliseconds(800)) << "round " << round;
  }
}

TEST_F(SendingHandlerTest, CommandsPostedInABatchAreTakenOnceItEnds) {
  const auto handler = start_handler();
  ASSERT_TRUE(eventually([&] { return sending_threads(participant->guid_prefix()) == 1; }));
  std::this_thread::sleep_for(milliseconds(20));  // asleep in its poll
  std::chrono::steady_clock::time_point ended;
  {
    const entities::ports::ThreadBatch outer;
    {
      const entities::ports::ThreadBatch inner;
      for (int i = 0; i < 100; ++i) handler->send_command(kRemoved);
    }
    for (int i = 0; i < 100; ++i) handler->send_command(kRemoved);
    // The time is taken while the outer batch is still open, so the measured span includes the
    // wake-up that its end sends for all 200 commands.
    ended = std::chrono::steady_clock::now();
  }
  ASSERT_TRUE(eventually([&] { return handler->queued_commands() == 0; }, milliseconds(3000)));
  EXPECT_LT(std::chrono::steady_clock::now() - ended, milliseconds(800));
}

TEST(ThreadBatch, DefersEachTargetsWakeUpToTheEndOfTheOutermostBatch) {
  using entities::ports::ThreadBatch;
  std::vector<int> woken;
  // The addresses of these variables identify the targets. Their values play no part, so two equal
  // integers still count as two targets.
  const int first = 0;
  const int second = 0;
  EXPECT_FALSE(ThreadBatch::open());
  EXPECT_FALSE(ThreadBatch::defer(&first, [&] { woken.push_back(1); })) << "no batch open";
  {
    const ThreadBatch outer;
    {
      const ThreadBatch inner;
      EXPECT_TRUE(ThreadBatch::defer(&first, [&] { woken.push_back(1); }));
      EXPECT_TRUE(ThreadBatch::defer(&second, [&] { woken.push_back(2); }));
    }
    EXPECT_TRUE(woken.empty()) << "the inner batch's end is not the end";
    // The call reports success because a wake-up for this target is already waiting, but the new
    // function is discarded: 3 is missing from the result below.
    EXPECT_TRUE(ThreadBatch::defer(&first, [&] { woken.push_back(3); })) << "kept once";
    // A wake-up that posts again finds the batch closed.
    EXPECT_TRUE(ThreadBatch::defer(&woken, [&] {
      EXPECT_FALSE(ThreadBatch::open());
      woken.push_back(4);
    }));
  }
  // Wake-ups run in the order in which their targets were first deferred: 1 and 2 from the inner
  // batch, then 4 from the outer one.
  EXPECT_EQ(woken, (std::vector<int>{1, 2, 4}));
  EXPECT_FALSE(ThreadBatch::open());
}

// A flush of the outermost batch runs what waits, with no batch open meanwhile, and keeps the
// batch open for what comes after; an inner batch's flush runs nothing.
TEST(ThreadBatch, FlushOfTheOutermostBatchRunsWhatWaitsAndKeepsItOpen) {
  using entities::ports::ThreadBatch;
  std::vector<int> ran;
  const int target = 0;
  ThreadBatch outer;
  EXPECT_FALSE(ThreadBatch::keeps(&target));
  EXPECT_TRUE(ThreadBatch::defer(&target, [&] { ran.push_back(1); }));
  EXPECT_TRUE(ThreadBatch::keeps(&target));
  {
    ThreadBatch inner;
    // A wake-up is waiting at this point, so the empty list shows that the inner flush left it
    // alone.
    inner.flush();
    EXPECT_TRUE(ran.empty());
  }
  EXPECT_TRUE(ThreadBatch::defer(&ran, [&] {
    EXPECT_FALSE(ThreadBatch::open());
    ran.push_back(2);
  }));
  outer.flush();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
  EXPECT_TRUE(ThreadBatch::open());
  // A flush forgets the targets it has run. Without that, the next deferral for this target would
  // count as a duplicate and its wake-up would be lost.
  EXPECT_FALSE(ThreadBatch::keeps(&target)) << "ran: kept no more";
  EXPECT_TRUE(ThreadBatch::defer(&target, [&] { ran.push_back(3); })) << "kept again";
  // The second flush runs what was deferred since the first, so 3 is added and 1 and 2 do not run
  // again.
  outer.flush();
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

TEST_F(SendingHandlerTest, PostsAfterStopAreRefused) {
  const auto handler = start_handler();
  participant->request_stop();
  ASSERT_TRUE(handler->stop().has_value());
  for (int i = 0; i < 3; ++i) handler->send_command(kHeartbeat);
  // Stopping closes the queue, so these posts are dropped rather than kept for a thread that no
  // longer exists.
  EXPECT_EQ(handler->queued_commands(), 0u);
  EXPECT_TRUE(handler->stop().has_value()) << "a second stop changes nothing";
}

TEST_F(SendingHandlerTest, CancellingPeriodicLivelinessKeepsEveryOtherCommand) {
  const auto handler = start_handler();
  // The loop is gone, so what is posted stays queued.
  participant->request_stop();
  ASSERT_TRUE(eventually([&] { return sending_threads(participant->guid_prefix()) == 0; },
                         milliseconds(3000)));
  for (const SendCommand& command :
       {SendCommand{liveliness_of(kAutomaticLivelinessUpdate, {1, 0})}, kHeartbeat,
        SendCommand{liveliness_of(kManualLivelinessUpdate, {1, 0})},
        SendCommand{liveliness_of(kAutomaticLivelinessUpdate, {2, 0})}}) {
    handler->send_command(command);
  }
  // The kind alone decides, not the lease: both automatic commands go, with leases of 1 and 2
  // seconds, and the heartbeat and the manual one stay.
  handler->cancel_periodic_liveliness(kAutomaticLivelinessUpdate);
  EXPECT_EQ(handler->queued_commands(), 2u);
}

TEST(CommandQueue, RemovingOneLivelinessKindKeepsTheRestInOrder) {
  CommandQueue queue;
  const SendCommand manual = SendCommand{liveliness_of(kManualLivelinessUpdate, {1, 0})};
  for (const SendCommand& command :
       {SendCommand{liveliness_of(kAutomaticLivelinessUpdate, {1, 0})}, kHeartbeat, manual,
        SendCommand{liveliness_of(kAutomaticLivelinessUpdate, {2, 0})}, kRemoved}) {
    ASSERT_NE(queue.push(command), CommandQueue::Pushed::kDropped);
  }
  queue.remove_liveliness(kAutomaticLivelinessUpdate);
  // The commands to remove stand first and in the middle, so the comparison also shows that
  // closing the gaps does not reorder the others.
  EXPECT_EQ(queue.take_all(), (std::vector<SendCommand>{kHeartbeat, manual, kRemoved}));
  EXPECT_EQ(queue.size(), 0u);
}

TEST(CommandQueue, TellsTheFirstOfABatchAndRefusesCommandsWhenClosedOrFull) {
  using Pushed = CommandQueue::Pushed;
  CommandQueue queue;
  EXPECT_EQ(queue.push(kHeartbeat), Pushed::kFirst) << "an empty queue needs a wake-up";
  // The count starts at 1 because the push above already took one place. The loop fills the queue
  // exactly, and the next push is the first to be refused.
  for (std::size_t i = 1; i < CommandQueue::kMaxCommands; ++i) {
    ASSERT_EQ(queue.push(kHeartbeat), Pushed::kAppended);
  }
  EXPECT_EQ(queue.push(kRemoved), Pushed::kDropped);
  EXPECT_EQ(queue.take_all().size(), CommandQueue::kMaxCommands);
  EXPECT_EQ(queue.push(kRemoved), Pushed::kFirst) << "room again once taken";
  // No liveliness command is queued here, so the removal changes nothing. The next push must still
  // find the queue in use and ask for no second wake-up.
  queue.remove_liveliness(kAutomaticLivelinessUpdate);
  EXPECT_EQ(queue.push(kRemoved), Pushed::kAppended);

  queue.close();
  EXPECT_EQ(queue.size(), 0u) << "closing drops what is queued";
  // Closing is not the same as emptying: after a take the next push is accepted as the first, but
  // a closed queue refuses it although it has room.
  EXPECT_EQ(queue.push(kHeartbeat), Pushed::kDropped);
  EXPECT_TRUE(queue.take_all().empty());
}

}  // namespace
}  // namespace zorvane::rtps::task
