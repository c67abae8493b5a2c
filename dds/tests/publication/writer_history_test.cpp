#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "dcps/publication/history_rtps_side.hpp"
#include "publication/history_test_support.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/writer/writer_test_util.hpp"

namespace zorvane::dcps::publication::testing {
namespace {

using infrastructure::DdsError;
using Kind = qos::ReliabilityQosPolicyKind;
using History = qos::HistoryQosPolicyKind;
using std::chrono::milliseconds;

constexpr auto kBestEffort = Kind::BestEffort;
constexpr auto kReliable = Kind::Reliable;

TEST(WriterHistory, LimitsFromTheQos) {
  const struct {
    HistoryAttributes attributes;
    std::int32_t samples, instances, per_instance;
    std::size_t pool;
  } cases[] = {
      {attributes(kReliable, History::keep_all()), 2147483647, 2147483647, 2147483647, 1024},
      {attributes(kReliable, History::keep_all(), {}, false), 2147483647, 1, 2147483647, 1024},
      {attributes(kReliable, History::keep_last(3), {-1, 4, -1}), 12, 4, 3, 12},
      {attributes(kReliable, History::keep_last(3), {5, 4, -1}), 5, 4, 3, 5},
      {attributes(kReliable, History::keep_all(), {-1, 2, 3}, false), 3, 1, 3, 3},
  };
  for (const auto& c : cases) {
    const DataWriterHistory history(c.attributes);
    EXPECT_EQ(history.max_samples(), c.samples);
    EXPECT_EQ(history.max_instances(), c.instances);
    EXPECT_EQ(history.max_samples_per_instance(), c.per_instance);
    EXPECT_EQ(history.pool_cap(), c.pool);
  }
}

TEST(WriterHistory, KeepLastEvictsTheOldestChangeOfTheSameInstance) {
  for (const auto reliability : {kBestEffort, kReliable}) {
    // [A1, B1, B2] + B3: B1 goes, A keeps its only change.
    HistoryScene scene(attributes(reliability, History::keep_last(2)));
    ASSERT_TRUE(scene.add(1));
    ASSERT_TRUE(scene.add(2));
    ASSERT_TRUE(scene.add(2));
    ASSERT_TRUE(scene.add(2));
    EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{1, 3, 4}));
    EXPECT_EQ(scene.side->pulled_numbers(), (std::vector<SequenceNumber>{{0, 2}}));
  }
  // Depth 1, reliable, [A1, B1] + A2: A1 goes, B1 stays.
  HistoryScene scene(attributes(kReliable, History::keep_last(1)));
  ASSERT_TRUE(scene.add(1));
  ASSERT_TRUE(scene.add(2));
  ASSERT_TRUE(scene.add(1));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{2, 3}));
}

TEST(WriterHistory, AFullReliableHistoryEvictsAmongInstancesWithMoreThanOne) {
  // Four samples at most: [A1, B1, B2, C1] + D1 takes B1, not A1 (the oldest, but A's last).
  HistoryScene scene(attributes(kReliable, History::keep_last(3), {4, -1, 3}));
  for (const std::uint8_t n : {1, 2, 2, 3}) ASSERT_TRUE(scene.add(n));
  ASSERT_TRUE(scene.add(4));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{1, 3, 4, 5}));

  // Every instance with one change: refused at once, nothing removed.
  HistoryScene single(attributes(kReliable, History::keep_all(), {2, 3, 2}));
  ASSERT_TRUE(single.add(1));
  ASSERT_TRUE(single.add(2));
  const auto refused = single.add(3);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), DdsError::Kind::OutOfResources);
  EXPECT_EQ(single.held(), (std::vector<std::uint32_t>{1, 2}));
  EXPECT_TRUE(single.side->pulled_numbers().empty());
}

TEST(WriterHistory, ARefusedWriteRemovesNothing) {
  // A reliable keep-last history whose RTPS side keeps no acknowledgements: the eviction is
  // refused before anything goes.
  HistoryScene scene(attributes(kReliable, History::keep_last(1)));
  ASSERT_TRUE(scene.add(1));
  scene.side->stateful = false;
  const auto refused = scene.add(1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), DdsError::error("Failed to downcast to StatefulWriter"));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(scene.side->pulled_numbers().empty());
}

TEST(WriterHistory, InstanceLimitIsKeptAfterTheChangesLeft) {
  HistoryScene scene(attributes(kBestEffort, History::keep_last(1), {-1, 2, -1}));
  ASSERT_TRUE(scene.add(1));
  ASSERT_TRUE(scene.add(2));
  EXPECT_EQ(scene.add(3).error().kind(), DdsError::Kind::OutOfResources);
  ASSERT_TRUE(scene.cell->lock()->remove_changes_up_to({0, 100}));
  EXPECT_TRUE(scene.held().empty());
  EXPECT_EQ(scene.add(3).error().kind(), DdsError::Kind::OutOfResources);
  EXPECT_TRUE(scene.add(1));
  // An instance that holds no change leaves when it is forgotten, making room.
  {
    auto history = scene.cell->lock();
    history->forget_instance_if_empty(instance(1));  // holds a change: stays
    history->forget_instance_if_empty(instance(2));
    EXPECT_EQ(history->instance_count(), 1u);
  }
  EXPECT_TRUE(scene.add(3));
}

// The instance written last may leave between two writes: written again it is a new instance,
// under the instance limit, with none of its old changes counted against its depth.
TEST(WriterHistory, TheInstanceWrittenLastLeavesAndComesBackAfresh) {
  HistoryScene scene(attributes(kBestEffort, History::keep_last(2), {-1, 1, -1}));
  ASSERT_TRUE(scene.add(1));
  ASSERT_TRUE(scene.add(1));
  ASSERT_TRUE(scene.cell->lock()->remove_changes_up_to({0, 100}));
  {
    auto history = scene.cell->lock();
    history->forget_instance_if_empty(instance(1));
    EXPECT_EQ(history->instance_count(), 0u);
  }
  ASSERT_TRUE(scene.add(1));
  ASSERT_TRUE(scene.add(1));
  ASSERT_TRUE(scene.add(1));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{4, 5}));
  EXPECT_EQ(scene.add(2).error().kind(), DdsError::Kind::OutOfResources);
  EXPECT_EQ(scene.cell->lock()->instance_count(), 1u);
}

// Acknowledged changes leave in one batch: the rest keep their order, each instance keeps the
// count of what it still holds, and the RTPS side is handed exactly what left, in order.
TEST(WriterHistory, RemovingAcknowledgedChangesKeepsTheRestWithTheirInstances) {
  HistoryScene scene(attributes(kReliable, History::keep_last(2), {-1, -1, -1}));
  // A tracked lifespan orders the history by stamp, so that its order is not the numbering.
  scene.writer->lifespan = infrastructure::Duration{100, 0};
  for (auto [n, stamp] : {std::pair{1, 10u}, {2, 30u}, {1, 20u}, {2, 40u}, {3, 5u}}) {
    ASSERT_TRUE(scene.add(static_cast<std::uint8_t>(n), stamp));
  }
  ASSERT_EQ(scene.held(), (std::vector<std::uint32_t>{5, 1, 3, 2, 4}));
  ASSERT_TRUE(scene.cell->lock()->remove_changes_up_to({0, 3}));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{5, 4}));
  EXPECT_EQ(scene.side->pulled_numbers(), (std::vector<SequenceNumber>{{0, 1}, {0, 3}, {0, 2}}));
  {
    // Instance 1 holds nothing now and can be forgotten; 2 and 3 still hold a change each.
    auto history = scene.cell->lock();
    for (std::uint8_t n = 1; n <= 3; ++n) history->forget_instance_if_empty(instance(n));
    EXPECT_EQ(history->instance_count(), 2u);
  }
  // Instance 2 holds one change again, so keep-last 2 takes a second one without evicting.
  ASSERT_TRUE(scene.add(2, 50));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{5, 4, 6}));
  ASSERT_TRUE(scene.cell->lock()->remove_changes_up_to({0, 3})) << "nothing left to remove";
  EXPECT_EQ(scene.side->pulled_numbers().size(), 3u);
}

// The RTPS side of a real writer takes the changes out of its cache and posts the removal (which
// withdraws readers' requests) only for a change a matched reader asks for.
TEST(WriterHistory, TheRtpsSidePostsARemovalOnlyForARequestedChange) {
  namespace writer_test = rtps::entities::writer::test;
  const auto services = std::make_shared<writer_test::FakeServices>();
  const auto writer = writer_test::make_writer(services->prefix, nullptr, {}, services);
  ASSERT_TRUE(writer->matched_reader_add(writer_test::user_proxy(*writer, 1)));
  std::vector<SharedCacheChange> changes;
  for (std::uint32_t n = 1; n <= 3; ++n) {
    CacheChange c;
    c.writer_guid = writer->guid();
    c.sequence_number = SequenceNumber{0, n};
    changes.push_back(std::make_shared<const CacheChange>(std::move(c)));
    ASSERT_TRUE(writer->writer_cache()->lock()->add_change(changes.back(), *writer));
  }
  ASSERT_TRUE(writer->with_matched_reader(writer_test::reader_guid(1), [](auto& proxy) {
    proxy.set_requested_changes({SequenceNumber{0, 2}});
  }));
  ASSERT_TRUE(rtps_writer_side(writer)->pull_all(changes));
  EXPECT_TRUE(writer->writer_cache()->lock()->changes().empty());
  const auto commands = services->handler->commands();
  ASSERT_EQ(commands.size(), 1u);
  const auto* removed = std::get_if<rtps::entities::ports::ChangeRemoved>(&commands[0].payload);
  ASSERT_NE(removed, nullptr);
  EXPECT_EQ(removed->sequence_number, (SequenceNumber{0, 2}));
}

// A change is handed to the side's own writer, never another; once that writer is gone the
// hand-over fails.
TEST(WriterHistory, TheRtpsSidePushesToItsOwnWriterOnly) {
  namespace writer_test = rtps::entities::writer::test;
  const auto services = std::make_shared<writer_test::FakeServices>();
  std::shared_ptr<rtps::entities::writer::RtpsWriter> own =
      writer_test::make_writer(services->prefix, nullptr, {}, services);
  const std::shared_ptr<rtps::entities::writer::RtpsWriter> other =
      writer_test::make_writer(services->prefix, nullptr, {}, services);
  const auto side = rtps_writer_side(own);
  const types::Guid guid = own->guid();
  const auto change = [&](std::uint32_t n) {
    CacheChange c;
    c.writer_guid = guid;
    c.sequence_number = SequenceNumber{0, n};
    return std::make_shared<const CacheChange>(std::move(c));
  };
  ASSERT_TRUE(side->push(change(1)));
  ASSERT_TRUE(side->push(change(2)));
  EXPECT_EQ(own->writer_cache()->lock()->changes().size(), 2u);
  EXPECT_TRUE(other->writer_cache()->lock()->changes().empty());
  own.reset();
  EXPECT_EQ(side->push(change(3)).error(), DdsError::error("Failed to upgrade rtps writer weak"));
  EXPECT_TRUE(other->writer_cache()->lock()->changes().empty());
}

TEST(WriterHistory, DepthZeroAndTheNilHandle) {
  HistoryScene zero(attributes(kBestEffort, History::keep_last(0)));
  EXPECT_EQ(zero.add(1).error(), DdsError::error("No changes found to remove"));
  // The nil handle of a keyed type is held to the total alone, not to the depth.
  HistoryScene nil(attributes(kBestEffort, History::keep_all(), {3, -1, 1}));
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(nil.add(0));
  EXPECT_EQ(nil.held().size(), 3u);
  ASSERT_TRUE(nil.add(0));
  EXPECT_EQ(nil.held(), (std::vector<std::uint32_t>{2, 3, 4}));
}

TEST(WriterHistory, WriteThroughKeepsNothing) {
  auto through = attributes(kBestEffort, History::keep_all());
  through.durability = qos::DurabilityQosPolicyKind::Volatile;
  through.history.strict = false;
  HistoryScene scene(through);
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(scene.add(1));
  EXPECT_TRUE(scene.held().empty());
  EXPECT_EQ(scene.side->pushed.size(), 5u);
  EXPECT_EQ(scene.side->pulled_numbers().size(), 5u);
  EXPECT_EQ(scene.cell->lock()->instance_count(), 0u);
}

TEST(WriterHistory, HandOverFailureLeavesTheChangeStored) {
  HistoryScene scene(attributes(kBestEffort, History::keep_last(1)));
  scene.cell->lock()->set_rtps_writer(nullptr);
  EXPECT_EQ(scene.add(1).error(), DdsError::error("Failed to upgrade rtps writer weak"));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{1}));
}

TEST(WriterHistory, TrackedLifespanOrdersByTimestampKeepingWriteOrderForEqualStamps) {
  HistoryScene scene(attributes(kBestEffort, History::keep_all()));
  scene.writer->lifespan = infrastructure::Duration{10, 0};
  for (const std::uint32_t stamp : {5u, 7u, 3u, 5u, 7u}) ASSERT_TRUE(scene.add(1, stamp));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{3, 1, 4, 2, 5}));
  // Untracked: write order.
  HistoryScene plain(attributes(kBestEffort, History::keep_all()));
  for (const std::uint32_t stamp : {5u, 3u}) ASSERT_TRUE(plain.add(1, stamp));
  EXPECT_EQ(plain.held(), (std::vector<std::uint32_t>{1, 2}));
}

// A writer that stamps its changes with their lifespan: only a stamped change is tracked (and
// orders the history by its time), and an unstamped one does not ask the writer at all.
TEST(WriterHistory, AStampingWriterTracksOnlyChangesCarryingALifespan) {
  HistoryScene scene(attributes(kBestEffort, History::keep_all()));
  scene.cell->lock()->set_writer(scene.writer, true);
  scene.writer->lifespan = infrastructure::Duration{10, 0};
  const auto stamped = [&](std::uint32_t stamp) {
    return add_change(*scene.cell, scene.change(1, stamp, infrastructure::Duration{10, 0}));
  };
  for (const std::uint32_t stamp : {5u, 3u}) ASSERT_TRUE(stamped(stamp));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{2, 1}));
  EXPECT_EQ(scene.writer->asked, 2);
  // Untracked although the writer has a lifespan now: appended, the writer not asked.
  ASSERT_TRUE(scene.add(1, 1));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{2, 1, 3}));
  EXPECT_EQ(scene.writer->asked, 2);
  // Kept by a history made again before enabling.
  scene.cell->lock()->remake(attributes(kBestEffort, History::keep_all()));
  ASSERT_TRUE(scene.add(1, 9));
  EXPECT_EQ(scene.writer->asked, 2);
}

// Reliable keep-all, two changes per instance: the third write of one instance waits for one
// of the first two to be acknowledged.
HistoryScene full_keep_all(infrastructure::Duration blocking) {
  HistoryScene scene(attributes(kReliable, History::keep_all(), {-1, -1, 2}, true, blocking));
  EXPECT_TRUE(scene.add(1));
  EXPECT_TRUE(scene.add(1));
  return scene;
}

TEST(WriterHistory, KeepAllWaitsForAnAcknowledgement) {
  {
    // Zero blocking time: refused at the first look.
    HistoryScene scene = full_keep_all({0, 0});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(scene.add(1).error().kind(), DdsError::Kind::OutOfResources);
    EXPECT_LT(std::chrono::steady_clock::now() - start, milliseconds(50));
    EXPECT_EQ(scene.held().size(), 2u);
    EXPECT_EQ(scene.side->acknowledgement_requests, 0) << "it never waited";
  }
  {
    // Acknowledged up to the first: it goes, the second stays.
    HistoryScene scene = full_keep_all({0, 0});
    scene.side->acknowledge({0, 1});
    ASSERT_TRUE(scene.add(1));
    EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{2, 3}));
  }
  {
    // Never acknowledged: refused after the blocking time.
    HistoryScene scene = full_keep_all({0, 100'000'000});
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(scene.add(1).error().kind(), DdsError::Kind::OutOfResources);
    EXPECT_GE(std::chrono::steady_clock::now() - start, milliseconds(100));
    EXPECT_EQ(scene.held().size(), 2u);
    // The readers are asked for an answer when the wait begins, once however long it lasts.
    EXPECT_EQ(scene.side->acknowledgement_requests, 1);
  }
}

TEST(WriterHistory, ABlockedWriteLetsGoOfTheHistoryUntilTheAcknowledgement) {
  HistoryScene scene = full_keep_all({0, 200'000'000});
  const auto start = std::chrono::steady_clock::now();
  std::thread acker([&] {
    std::this_thread::sleep_for(milliseconds(50));
    // The history is free while the write waits: the acknowledgement path can take it.
    auto signal = scene.cell->lock()->ack_signal();
    scene.side->acknowledge({0, 1});
    signal->notify();
  });
  const auto added = scene.add(1);
  const auto waited = std::chrono::steady_clock::now() - start;
  acker.join();
  ASSERT_TRUE(added);
  EXPECT_GE(waited, milliseconds(50));
  EXPECT_LT(waited, milliseconds(190));
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{2, 3}));
}

TEST(WriterHistory, AnAcknowledgementThatRemovesChangesEndsTheWait) {
  // The all-acknowledged path of a volatile writer removes the acknowledged changes itself;
  // the waiting write then finds room without evicting.
  HistoryScene scene = full_keep_all({2, 0});
  std::thread acker([&] {
    std::this_thread::sleep_for(milliseconds(20));
    std::shared_ptr<AckSignal> signal;
    {
      auto history = scene.cell->lock();
      ASSERT_TRUE(history->remove_changes_up_to({0, 2}));
      signal = history->ack_signal();
    }
    signal->notify();
  });
  ASSERT_TRUE(scene.add(1));
  acker.join();
  EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{3}));
}

}  // namespace
}  // namespace zorvane::dcps::publication::testing
