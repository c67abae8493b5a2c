#include "rtps/entities/writer/writer_history_cache.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "common/mutexed.hpp"
#include "rtps/history/history_fakes.hpp"
#include "utils/timer/timer_handler.hpp"

namespace zorvane::rtps::entities::history {
namespace {

using test_support::FakeParticipant;
using test_support::FakeWriter;
using test_support::kSedpWriter;

constexpr types::EntityId kUserWriter{{0, 0, 1}, {0x02}};

SharedCacheChange shared_change(std::int64_t sn, types::EntityId writer = kUserWriter) {
  CacheChange c;
  c.writer_guid.entity_id = writer;
  c.sequence_number = types::SequenceNumber::from_value(sn);
  return std::make_shared<const CacheChange>(std::move(c));
}

std::vector<std::int64_t> stored_sns(const writer::WriterHistoryCache& cache) {
  std::vector<std::int64_t> sns;
  for (const auto& [sn, c] : cache.changes()) sns.push_back(sn.value());
  return sns;
}

struct WriterHistoryCacheTest : ::testing::Test {
  std::shared_ptr<FakeParticipant> participant = std::make_shared<FakeParticipant>();
  FakeWriter writer;
};

// The first transmission is part of the write: same thread, history still locked, and the
// logic works on the locked history it is given instead of locking it again.
TEST_F(WriterHistoryCacheTest, AddSendsOnTheCallersThreadWithTheHistoryLocked) {
  common::Mutexed<writer::WriterHistoryCache> cell(participant, kUserWriter);
  bool locked_during_send = false;
  participant->logic->on_send = [&](writer::WriterHistoryCache&) {
    locked_during_send = test_support::is_locked_elsewhere(cell);
  };

  auto cache = cell.lock();
  ASSERT_TRUE(cache->add_change(shared_change(1), writer));
  ASSERT_TRUE(cache->add_change(shared_change(2), writer));

  const auto calls = participant->logic->calls();
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].writer, &writer);
  EXPECT_EQ(calls[1].history, &*cache);
  EXPECT_EQ(calls[1].thread, std::this_thread::get_id());
  EXPECT_EQ(calls[1].newest.value(), 2);  // the new change is already stored
  EXPECT_TRUE(locked_during_send);
}

TEST_F(WriterHistoryCacheTest, SendFailureIsReturnedAndTheChangeStays) {
  writer::WriterHistoryCache cache(participant, kUserWriter);
  participant->logic->failure = RtpsError(RtpsErrorCode::NotSent, "no route");
  auto added = cache.add_change(shared_change(4), writer);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), RtpsError(RtpsErrorCode::NotSent, "no route"));
  EXPECT_EQ(stored_sns(cache), (std::vector<std::int64_t>{4}));
}

TEST_F(WriterHistoryCacheTest, SameNumberKeepsTheSecondAndMaxIsNeverLowered) {
  writer::WriterHistoryCache cache(participant, kUserWriter);
  SharedCacheChange first = shared_change(5);
  std::weak_ptr<const CacheChange> first_alive = first;
  ASSERT_TRUE(cache.add_change(std::move(first), writer));
  SharedCacheChange second = shared_change(5);
  ASSERT_TRUE(cache.add_change(second, writer));
  EXPECT_EQ(cache.changes().at({0, 5}), second);
  EXPECT_TRUE(first_alive.expired());

  ASSERT_TRUE(cache.add_change(shared_change(9), writer));
  ASSERT_TRUE(cache.add_change(shared_change(7), writer));
  cache.remove_change(shared_change(9));
  EXPECT_EQ(stored_sns(cache), (std::vector<std::int64_t>{5, 7}));
  EXPECT_EQ(cache.max_sequence_number().value(), 9);
}

// The coalescing add stores as the plain one does: a number already stored is replaced and one
// below the highest goes in its place, whether or not the change is the newest.
TEST_F(WriterHistoryCacheTest, CoalescingAddStoresAsThePlainAdd) {
  const auto t0 = std::chrono::steady_clock::now();
  std::int64_t step = 0;
  const std::function<RtpsResult<void>(writer::WriterHistoryCache&, SharedCacheChange)> adds[] = {
      [&](writer::WriterHistoryCache& cache, SharedCacheChange change) {
        return cache.add_change(std::move(change), writer);
      },
      // Instants far apart: each change goes at once.
      [&](writer::WriterHistoryCache& cache, SharedCacheChange change) {
        return cache.add_change_coalescing(std::move(change), writer,
                                           t0 + std::chrono::seconds(++step));
      },
      [&](writer::WriterHistoryCache& cache, SharedCacheChange change) {
        return cache.add_change_coalescing(std::move(change), writer);
      },
  };
  for (std::size_t i = 0; i < std::size(adds); ++i) {
    SCOPED_TRACE(i);
    writer::WriterHistoryCache cache(participant, kUserWriter);
    const std::size_t sent = participant->logic->calls().size();
    ASSERT_TRUE(adds[i](cache, shared_change(5)));
    SharedCacheChange second = shared_change(5);
    ASSERT_TRUE(adds[i](cache, second));
    EXPECT_EQ(cache.changes().at({0, 5}), second);
    for (const std::int64_t sn : {9, 7, 8, 10}) ASSERT_TRUE(adds[i](cache, shared_change(sn)));
    SharedCacheChange again = shared_change(7);
    ASSERT_TRUE(adds[i](cache, again));
    EXPECT_EQ(cache.changes().at({0, 7}), again);
    EXPECT_EQ(stored_sns(cache), (std::vector<std::int64_t>{5, 7, 8, 9, 10}));
    EXPECT_EQ(cache.max_sequence_number().value(), 10);
    EXPECT_EQ(participant->logic->calls().size() - sent, 7u) << "each change is sent";
  }
}

// Without a participant, or before its user logic is in place, a change is only stored.
TEST_F(WriterHistoryCacheTest, WithoutParticipantOrLogicChangesAreOnlyStored) {
  writer::WriterHistoryCache orphan(std::weak_ptr<writer::WriterHistoryOwner>{}, kUserWriter);
  EXPECT_TRUE(orphan.add_change(shared_change(1), writer));
  EXPECT_EQ(stored_sns(orphan), (std::vector<std::int64_t>{1}));

  auto early = std::make_shared<FakeParticipant>();
  auto logic = early->logic;
  early->logic = nullptr;
  writer::WriterHistoryCache builtin(early, kSedpWriter);
  EXPECT_TRUE(builtin.add_change_builtin(shared_change(1, kSedpWriter), writer));
  EXPECT_EQ(stored_sns(builtin), (std::vector<std::int64_t>{1}));
  EXPECT_TRUE(logic->calls().empty());

  auto gone = std::make_shared<FakeParticipant>();
  writer::WriterHistoryCache left(gone, kUserWriter);
  logic = gone->logic;
  gone.reset();
  EXPECT_TRUE(left.add_change(shared_change(3), writer));
  EXPECT_TRUE(logic->calls().empty());
}

TEST_F(WriterHistoryCacheTest, AddOperationsRefuseTheOtherKindOfHistory) {
  struct Case {
    types::EntityId id;
    bool builtin_add;
    const char* message;
  };
  const Case cases[] = {
      {kSedpWriter, false, "add_change must not be called on a built-in writer history"},
      {kUserWriter, true, "add_change_builtin must not be called on a non-built-in writer history"},
  };
  for (const Case& c : cases) {
    writer::WriterHistoryCache cache(participant, c.id);
    SharedCacheChange refused = shared_change(1, c.id);
    std::weak_ptr<const CacheChange> alive = refused;
    auto added = c.builtin_add ? cache.add_change_builtin(std::move(refused), writer)
                               : cache.add_change(std::move(refused), writer);
    ASSERT_FALSE(added) << c.message;
    EXPECT_EQ(added.error(), RtpsError(RtpsErrorCode::InvalidEntityKind, c.message));
    EXPECT_TRUE(cache.changes().empty());
    EXPECT_TRUE(alive.expired());
    EXPECT_EQ(cache.max_sequence_number().value(), 0);
  }
  EXPECT_TRUE(participant->logic->calls().empty());
}

TEST_F(WriterHistoryCacheTest, BuiltinHistoryKeepsTheNewest2000) {
  writer::WriterHistoryCache cache(participant, kSedpWriter);
  for (std::int64_t sn = 1; sn <= 2001; ++sn) {
    ASSERT_TRUE(cache.add_change_builtin(shared_change(sn, kSedpWriter), writer));
  }
  EXPECT_EQ(cache.changes().size(), 2000u);
  EXPECT_EQ(cache.changes().begin()->first.value(), 2);
  EXPECT_EQ(cache.changes().rbegin()->first.value(), 2001);
  EXPECT_EQ(participant->logic->calls().size(), 2001u);
}

// Writes that come close together wait for a pass of their own: one when the batch's last
// would wait, the tail of the burst from the sending task after the flush timer; writes far
// apart go at once.
TEST_F(WriterHistoryCacheTest, ABurstIsSentEveryBatchAndItsTailByTheFlush) {
  using std::chrono::microseconds;
  participant->timers = utils::timer::TimerHandler::create(types::generate_guid_prefix());
  writer::WriterHistoryCache cache(participant, kUserWriter);
  const auto t0 = std::chrono::steady_clock::now();
  const auto newest_sent = [&] {
    const auto calls = participant->logic->calls();
    return calls.empty() ? std::int64_t{0} : calls.back().newest.value();
  };
  constexpr auto kBatch = static_cast<std::int64_t>(writer::WriterHistoryCache::kBurstBatch);
  // Alone: at once. Then a burst 1 µs apart: all but one of a batch wait, the batch's last
  // to wait sends them all, and the tail waits for the flush.
  const auto passes_after = [&](std::int64_t sn) -> std::size_t { return sn <= kBatch ? 1 : 2; };
  for (std::int64_t sn = 1; sn <= kBatch + 2; ++sn) {
    SCOPED_TRACE(sn);
    const std::int64_t at_us = sn == 1 ? 0 : sn + 3;
    ASSERT_TRUE(cache.add_change_coalescing(shared_change(sn), writer, t0 + microseconds(at_us)));
    EXPECT_EQ(participant->logic->calls().size(), passes_after(sn));
  }
  EXPECT_EQ(newest_sent(), kBatch + 1);
  // The flush asks the sending task for the pass, which sends the tail; a second finds none.
  const auto flush_posted = [&] {
    for (const auto& command : participant->sending->commands()) {
      if (command.payload == ports::SendCommand{ports::SendPending{kUserWriter}}.payload) {
        return true;
      }
    }
    return false;
  };
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!flush_posted() && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(flush_posted());
  ASSERT_TRUE(cache.send_scheduled(writer));
  EXPECT_EQ(participant->logic->calls().size(), 3u);
  EXPECT_EQ(newest_sent(), kBatch + 2);
  ASSERT_TRUE(cache.send_scheduled(writer));
  EXPECT_EQ(participant->logic->calls().size(), 3u) << "nothing waits";
  // Far apart again: at once.
  ASSERT_TRUE(
      cache.add_change_coalescing(shared_change(kBatch + 3), writer,
                                  std::chrono::steady_clock::now() + std::chrono::seconds(1)));
  EXPECT_EQ(participant->logic->calls().size(), 4u);
  participant->timers->stop();
  utils::timer::TimerHandler::erase(participant->timers->guid_prefix());
}

// The flush waits kBurstFlush after the burst's latest write, so that a writer still writing its
// batch is not cut short, but no longer than kBurstFlushBound after the oldest waiting change.
TEST_F(WriterHistoryCacheTest, TheFlushWaitsForTheLatestWriteUpToItsBound) {
  using std::chrono::milliseconds;
  using std::chrono::seconds;
  struct Case {
    const char* name;
    // The burst's instants from now: its first write, and its latest (the third).
    std::chrono::steady_clock::duration first, latest;
    bool posted_at_50ms;
  };
  const Case cases[] = {
      {"the latest write is ahead: the timer waits for it", milliseconds(400), milliseconds(400),
       false},
      {"the oldest bounds the wait", milliseconds(0), seconds(30), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    participant = std::make_shared<FakeParticipant>();
    participant->timers = utils::timer::TimerHandler::create(types::generate_guid_prefix());
    writer::WriterHistoryCache cache(participant, kUserWriter);
    const auto posted = [&] {
      for (const auto& command : participant->sending->commands()) {
        if (command.payload == ports::SendCommand{ports::SendPending{kUserWriter}}.payload) {
          return true;
        }
      }
      return false;
    };
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(cache.add_change_coalescing(shared_change(1), writer, t0 + c.first));
    ASSERT_TRUE(cache.add_change_coalescing(shared_change(2), writer,
                                            t0 + c.first + std::chrono::microseconds(1)));
    ASSERT_TRUE(cache.add_change_coalescing(shared_change(3), writer, t0 + c.latest));
    EXPECT_EQ(participant->logic->calls().size(), 1u) << "the burst's changes wait";
    const auto until = std::chrono::steady_clock::now() + seconds(5);
    while (!posted() && std::chrono::steady_clock::now() < t0 + milliseconds(50)) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_EQ(posted(), c.posted_at_50ms);
    while (!posted() && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(milliseconds(1));
    }
    EXPECT_TRUE(posted());
    ASSERT_TRUE(cache.send_scheduled(writer));
    EXPECT_EQ(participant->logic->calls().size(), 2u);
    participant->timers->stop();
    utils::timer::TimerHandler::erase(participant->timers->guid_prefix());
  }
}

// The burst decision: the gap is timed from the previous write, or from the end of the last
// pass (the short follow gap after a lone write's pass); a burst under way goes on whatever the
// gap, up to the batch's last change.
TEST(WriterHistoryBurstDecision, GapFromThePreviousWriteOrThePassAndTheBatchBound) {
  using std::chrono::microseconds;
  using Cache = writer::WriterHistoryCache;
  const auto far = std::chrono::seconds(1);
  struct Case {
    std::size_t waiting;
    std::chrono::steady_clock::duration since_write;
    std::chrono::steady_clock::duration since_pass;
    bool after_burst;
    bool waits;
  };
  const Case cases[] = {
      {0, microseconds(0), far, false, true},
      {0, Cache::kBurstGap - microseconds(1), far, false, true},
      {0, Cache::kBurstGap, far, false, false},
      {0, far, far, true, false},
      {0, -microseconds(5), far, false, true},  // stamped before the previous write
      // A reply: soon after a lone write's pass ended, a round trip after the write.
      {0, far, Cache::kFollowGap, false, false},
      {0, far, Cache::kFollowGap - microseconds(1), false, true},  // follows at once
      {0, far, -microseconds(5), false, true},                     // stamped before the pass ended
      {0, far, Cache::kBurstGap - microseconds(1), true, true},    // after a burst's long pass
      {0, far, Cache::kBurstGap, true, false},
      {1, far, far, false, true},
      {Cache::kBurstBatch - 2, far, far, false, true},
      {Cache::kBurstBatch - 1, microseconds(0), microseconds(0), true, false},  // batch's last
      {Cache::kBurstBatch, microseconds(0), microseconds(0), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << "waiting " << c.waiting << " since write "
                 << std::chrono::nanoseconds(c.since_write).count() << " ns, since pass "
                 << std::chrono::nanoseconds(c.since_pass).count() << " ns, after burst "
                 << c.after_burst);
    EXPECT_EQ(Cache::joins_burst(c.waiting, c.since_write, c.since_pass, c.after_burst), c.waits);
  }
}

// A burst gathers a quarter of the writer's history limit at most: a whole small window in one
// pass leaves the reader idle while the writer writes it. A small window still gathers four, or
// half of it: not one pass and one answer per change.
TEST(WriterHistoryBurstDecision, TheBatchIsAQuarterOfTheHistoryLimit) {
  using Cache = writer::WriterHistoryCache;
  struct Case {
    std::size_t limit;
    std::size_t batch;
  };
  const Case cases[] = {
      {0, Cache::kBurstBatch},
      {1, 1},
      {2, 1},
      {3, 2},
      {7, 4},
      {8, 4},
      {16, 4},
      {20, 5},
      {128, 32},
      {256, 64},
      {1024, 256},
      {4096, 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    EXPECT_EQ(Cache::burst_batch(c.limit), c.batch);
  }
}

// Writes 1 us apart under a history limit of 8: passes of four changes, and the change that
// fills the history goes at once, as the next write waits for room. The write after the wait
// (long after) starts a burst: the room the acknowledgement made goes in one pass, not one
// change at a time; a change that fills the history again still goes at once.
TEST_F(WriterHistoryCacheTest, ABurstUnderAHistoryLimitGoesInBatchesAndAtTheFullHistory) {
  participant->timers = utils::timer::TimerHandler::create(types::generate_guid_prefix());
  writer.set_history_limit(8);
  writer::WriterHistoryCache cache(participant, kUserWriter);
  const auto t0 = std::chrono::steady_clock::now();
  const std::size_t passes_after[] = {1, 1, 1, 1, 2, 2, 2, 3};
  for (std::int64_t sn = 1; sn <= 8; ++sn) {
    SCOPED_TRACE(sn);
    ASSERT_TRUE(
        cache.add_change_coalescing(shared_change(sn), writer, t0 + std::chrono::microseconds(sn)));
    EXPECT_EQ(participant->logic->calls().size(), passes_after[sn - 1]);
  }
  EXPECT_EQ(participant->logic->calls().back().newest.value(), 8);

  // Acknowledged: room for two.
  const auto first = cache.changes().begin()->second;
  const auto second = std::next(cache.changes().begin())->second;
  cache.remove_change(first);
  cache.remove_change(second);
  const auto later = t0 + std::chrono::seconds(1);
  ASSERT_TRUE(cache.add_change_coalescing(shared_change(9), writer, later));
  EXPECT_EQ(participant->logic->calls().size(), 3u) << "the write after the wait starts a burst";
  ASSERT_TRUE(
      cache.add_change_coalescing(shared_change(10), writer, later + std::chrono::seconds(1)));
  EXPECT_EQ(participant->logic->calls().size(), 4u) << "it fills the history again: at once";
  EXPECT_EQ(participant->logic->calls().back().newest.value(), 10);
  participant->timers->stop();
  utils::timer::TimerHandler::erase(participant->timers->guid_prefix());
}

// A burst of large whole changes goes once the waiting ones fill a datagram, long before the
// batch's count: three of 20,000 bytes fill the 65,000 a message may hold, so every third write
// after the first starts a pass. Fragmented changes are never packed: they wait by count alone.
TEST_F(WriterHistoryCacheTest, ABurstOfLargeChangesGoesAtEachFullDatagram) {
  participant->timers = utils::timer::TimerHandler::create(types::generate_guid_prefix());
  struct Case {
    const char* name;
    bool fragmented;
    std::vector<std::size_t> passes_after;
  };
  const Case cases[] = {
      {"whole", false, {1, 1, 1, 2, 2, 2, 3}},
      {"fragmented", true, {1, 1, 1, 1, 1, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = participant->logic->calls().size();
    writer::WriterHistoryCache cache(participant, kUserWriter);
    const auto t0 = std::chrono::steady_clock::now();
    for (std::int64_t sn = 1; sn <= 7; ++sn) {
      SCOPED_TRACE(sn);
      CacheChange change;
      change.writer_guid.entity_id = kUserWriter;
      change.sequence_number = types::SequenceNumber::from_value(sn);
      change.data_mut().assign(20000, 0x5a);
      change.fragmented = c.fragmented;
      ASSERT_TRUE(
          cache.add_change_coalescing(std::make_shared<const CacheChange>(std::move(change)),
                                      writer, t0 + std::chrono::microseconds(sn)));
      EXPECT_EQ(participant->logic->calls().size() - before, c.passes_after[sn - 1]);
    }
  }
  participant->timers->stop();
  utils::timer::TimerHandler::erase(participant->timers->guid_prefix());
}

// A reply after a slow lone pass: on loopback the peer may answer within the pass, so its reply
// comes just after the pass ended though a round trip after the write; it goes at once. A write
// soon after that one's start joins a burst.
TEST_F(WriterHistoryCacheTest, AWriteSoonAfterASlowPassGoesAtOnce) {
  using std::chrono::microseconds;
  participant->timers = utils::timer::TimerHandler::create(types::generate_guid_prefix());
  writer::WriterHistoryCache cache(participant, kUserWriter);
  const auto pass_time = 2 * writer::WriterHistoryCache::kBurstGap;
  participant->logic->on_send = [&](writer::WriterHistoryCache&) {
    std::this_thread::sleep_for(pass_time);
  };
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(cache.add_change_coalescing(shared_change(1), writer, t0));
  // t0 is the clock's own instant: the pass ended before this.
  const auto pass_end = std::chrono::steady_clock::now();
  ASSERT_EQ(participant->logic->calls().size(), 1u);
  const auto reply_at = pass_end + writer::WriterHistoryCache::kFollowGap + microseconds(1);
  ASSERT_TRUE(cache.add_change_coalescing(shared_change(2), writer, reply_at));
  EXPECT_EQ(participant->logic->calls().size(), 2u) << "a reply goes at once";
  ASSERT_TRUE(cache.add_change_coalescing(shared_change(3), writer, reply_at + microseconds(1)));
  EXPECT_EQ(participant->logic->calls().size(), 2u) << "waits for the burst";
  ASSERT_TRUE(cache.send_scheduled(writer));
  EXPECT_EQ(participant->logic->calls().size(), 3u);
  participant->timers->stop();
  utils::timer::TimerHandler::erase(participant->timers->guid_prefix());
}

// A slow pass that a burst ran (a batch's) does not end the burst: the write right after it
// waits, though it comes long after the write before it.
TEST_F(WriterHistoryCacheTest, AWriteSoonAfterABurstsSlowPassWaits) {
  using std::chrono::microseconds;
  participant->timers = utils::timer::TimerHandler::create(types::generate_guid_prefix());
  writer.set_history_limit(16);  // batches of four
  writer::WriterHistoryCache cache(participant, kUserWriter);
  const auto pass_time = 2 * writer::WriterHistoryCache::kBurstGap;
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(cache.add_change_coalescing(shared_change(1), writer, t0));
  for (std::int64_t sn = 2; sn <= 4; ++sn) {
    ASSERT_TRUE(cache.add_change_coalescing(shared_change(sn), writer, t0 + microseconds(sn - 1)));
  }
  ASSERT_EQ(participant->logic->calls().size(), 1u);
  participant->logic->on_send = [&](writer::WriterHistoryCache&) {
    std::this_thread::sleep_for(pass_time);
  };
  ASSERT_TRUE(cache.add_change_coalescing(shared_change(5), writer, t0 + microseconds(4)));
  ASSERT_EQ(participant->logic->calls().size(), 2u) << "the batch's last sends it";
  participant->logic->on_send = nullptr;
  const auto after = t0 + microseconds(4) + pass_time + microseconds(1);
  ASSERT_TRUE(cache.add_change_coalescing(shared_change(6), writer, after));
  EXPECT_EQ(participant->logic->calls().size(), 2u) << "the burst goes on";
  ASSERT_TRUE(cache.send_scheduled(writer));
  EXPECT_EQ(participant->logic->calls().size(), 3u);
  participant->timers->stop();
  utils::timer::TimerHandler::erase(participant->timers->guid_prefix());
}

// Without a timer service or a sending task nothing could send a tail: every change goes at
// once.
TEST_F(WriterHistoryCacheTest, WithoutTimersOrSendingTaskABurstGoesAtOnce) {
  writer::WriterHistoryCache cache(participant, kUserWriter);
  const auto t0 = std::chrono::steady_clock::now();
  for (std::int64_t sn = 1; sn <= 3; ++sn) {
    ASSERT_TRUE(
        cache.add_change_coalescing(shared_change(sn), writer, t0 + std::chrono::microseconds(sn)));
  }
  EXPECT_EQ(participant->logic->calls().size(), 3u) << "no timer service";
  participant->timers = utils::timer::TimerHandler::create(types::generate_guid_prefix());
  participant->sending = nullptr;
  for (std::int64_t sn = 4; sn <= 6; ++sn) {
    ASSERT_TRUE(
        cache.add_change_coalescing(shared_change(sn), writer, t0 + std::chrono::microseconds(sn)));
  }
  EXPECT_EQ(participant->logic->calls().size(), 6u) << "no sending task";
  writer::WriterHistoryCache builtin(participant, kSedpWriter);
  EXPECT_EQ(builtin.add_change_coalescing(shared_change(1, kSedpWriter), writer).error().code(),
            RtpsErrorCode::InvalidEntityKind);
  participant->timers->stop();
  utils::timer::TimerHandler::erase(participant->timers->guid_prefix());
}

// The readers are told about every removal, also of a number no longer stored.
TEST_F(WriterHistoryCacheTest, RemovalPostsTheRemovedChangeCommand) {
  writer::WriterHistoryCache cache(participant, kUserWriter);
  ASSERT_TRUE(cache.add_change(shared_change(3), writer));
  cache.remove_change(shared_change(3));
  cache.remove_change(shared_change(8));
  EXPECT_TRUE(cache.changes().empty());

  const auto commands = participant->sending->commands();
  ASSERT_EQ(commands.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(commands[i].kind(), 11);
    EXPECT_EQ(commands[i], (ports::SendCommand{ports::ChangeRemoved{
                               .valid = 1,
                               .sequence_number = types::SequenceNumber::from_value(i == 0 ? 3 : 8),
                               .writer_id = kUserWriter}}));
  }
}

// Many changes leave in one call as they would one by one: an acknowledged range (ascending),
// numbers out of order or no longer stored, and a removal command only where asked for, in the
// order given.
TEST_F(WriterHistoryCacheTest, RemovingManyAtOnceMatchesRemovingEach) {
  struct Case {
    std::vector<std::int64_t> removed;
    std::vector<bool> withdraw;
    std::vector<std::int64_t> left;
    std::vector<std::int64_t> posted;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3, 4}, {false, false, false, false}, {5, 6, 7, 8}, {}},
      {{2, 3, 6, 7}, {false, true, false, true}, {1, 4, 5, 8}, {3, 7}},
      {{7, 3, 9, 8, 1}, {true, false, true, false, false}, {2, 4, 5, 6}, {7, 9}},
      {{8, 8, 2}, {false, false, false}, {1, 3, 4, 5, 6, 7}, {}},
      {{}, {}, {1, 2, 3, 4, 5, 6, 7, 8}, {}},
  };
  for (const Case& c : cases) {
    auto participant_here = std::make_shared<FakeParticipant>();
    writer::WriterHistoryCache cache(participant_here, kUserWriter);
    for (std::int64_t sn = 1; sn <= 8; ++sn)
      ASSERT_TRUE(cache.add_change(shared_change(sn), writer));
    std::vector<SharedCacheChange> removed;
    for (std::int64_t sn : c.removed) removed.push_back(shared_change(sn));
    cache.remove_changes(removed, c.withdraw);
    EXPECT_EQ(stored_sns(cache), c.left) << "case " << &c - cases.data();
    std::vector<std::int64_t> posted;
    for (const auto& command : participant_here->sending->commands()) {
      posted.push_back(std::get<ports::ChangeRemoved>(command.payload).sequence_number.value());
    }
    EXPECT_EQ(posted, c.posted) << "case " << &c - cases.data();
    EXPECT_EQ(cache.max_sequence_number().value(), 8);
  }
}

TEST_F(WriterHistoryCacheTest, RemovalWithoutSendingTaskOrParticipantPostsNothing) {
  auto sending = participant->sending;
  participant->sending = nullptr;
  writer::WriterHistoryCache cache(participant, kUserWriter);
  ASSERT_TRUE(cache.add_change(shared_change(1), writer));
  cache.remove_change(shared_change(1));
  EXPECT_TRUE(cache.changes().empty());

  participant->sending = sending;
  ASSERT_TRUE(cache.add_change(shared_change(2), writer));
  participant.reset();
  cache.remove_change(shared_change(2));
  EXPECT_TRUE(cache.changes().empty());
  EXPECT_TRUE(sending->commands().empty());
}

// Writers on several threads share one cache behind its mutex, as the data writer and the
// discovery threads do.
TEST_F(WriterHistoryCacheTest, ConcurrentWritersAndRemovals) {
  common::Mutexed<writer::WriterHistoryCache> cell(participant, kUserWriter);
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        const std::int64_t sn = 1 + t * kPerThread + i;
        auto cache = cell.lock();
        ASSERT_TRUE(cache->add_change(shared_change(sn), writer));
        if (i % 2 == 1) cache->remove_change(shared_change(sn - 1));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  auto cache = cell.lock();
  EXPECT_EQ(cache->changes().size(), static_cast<std::size_t>(kThreads * kPerThread / 2));
  EXPECT_EQ(cache->max_sequence_number().value(), kThreads * kPerThread);
  EXPECT_EQ(participant->logic->calls().size(), static_cast<std::size_t>(kThreads * kPerThread));
  EXPECT_EQ(participant->sending->commands().size(),
            static_cast<std::size_t>(kThreads * kPerThread / 2));
}

}  // namespace
}  // namespace zorvane::rtps::entities::history
