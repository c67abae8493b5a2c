#include "rtps/entities/history/reader_history_cache.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "rtps/history/history_fakes.hpp"

namespace zorvane::rtps::entities::history {
namespace {

using test_support::FakeDataReaderHistory;

constexpr types::EntityId kUserReader{{0, 0, 1}, {0x07}};
constexpr types::EntityId kSedpReader{{0, 0, 3}, {0xc7}};
constexpr std::size_t kDefaultCap = ReaderHistoryCache::kDefaultCoherentSetCap;

types::Guid writer_guid(std::uint8_t n) {
  types::Guid guid;
  guid.prefix[0] = n;
  guid.entity_id = {{0, 0, n}, {0x02}};
  return guid;
}

// A change of writer `w`; the payload's first byte names its instance for the fake.
CacheChange change(std::int64_t sn, std::optional<std::int64_t> coherent_set = std::nullopt,
                   std::uint8_t instance = 1, std::uint8_t w = 1) {
  CacheChange c;
  c.writer_guid = writer_guid(w);
  c.sequence_number = types::SequenceNumber::from_value(sn);
  if (coherent_set) {
    c.presentation_info.coherent_set = types::SequenceNumber::from_value(*coherent_set);
  }
  c.data_mut().assign({instance, 0xaa});
  return c;
}

// The alive change without payload that closes a set.
CacheChange end_marker(std::int64_t sn) {
  CacheChange c = change(sn);
  c.data_mut().clear();
  return c;
}

std::vector<std::int64_t> sns(const auto& changes) {
  std::vector<std::int64_t> out;
  for (const auto& c : changes) {
    if constexpr (requires { c->sequence_number; }) {
      out.push_back(c->sequence_number.value());
    } else {
      out.push_back(c.value());
    }
  }
  return out;
}

struct ReaderHistoryCacheTest : ::testing::Test {
  std::unique_ptr<FakeDataReaderHistory> made = std::make_unique<FakeDataReaderHistory>();
  FakeDataReaderHistory& history = *made;
  std::shared_ptr<DataReaderHistoryCell> history_cell =
      std::make_shared<DataReaderHistoryCell>(std::move(made));
  ReaderHistoryCacheCell cell{kUserReader};

  // Installs the fake with its current settings.
  ReaderHistoryCacheCell::Guard installed() {
    auto cache = cell.lock();
    cache->set_datareader_cache(history_cell);
    return cache;
  }
};

TEST_F(ReaderHistoryCacheTest, LimitsFollowTheDataReadersSampleLimit) {
  struct Case {
    std::int32_t max_samples;
    std::size_t pool_cap;
    std::size_t coherent_cap;
  };
  const Case cases[] = {{0, 0, kDefaultCap}, {-1, 0, kDefaultCap}, {7, 7, 7}, {5000, 1024, 5000}};
  for (const Case& c : cases) {
    history.max_samples_limit = c.max_samples;
    ReaderHistoryCache cache(kUserReader);
    cache.set_datareader_cache(history_cell);
    EXPECT_EQ(cache.pool().cap(), c.pool_cap) << c.max_samples;
    EXPECT_EQ(cache.coherent_pending_cap(), c.coherent_cap) << c.max_samples;
  }
  // A history that is already gone is installed without changing the limits.
  ReaderHistoryCache cache(kUserReader);
  const std::size_t pool_cap = cache.pool().cap();
  cache.set_datareader_cache(std::weak_ptr<DataReaderHistoryCell>{});
  EXPECT_EQ(cache.pool().cap(), pool_cap);
  EXPECT_EQ(cache.coherent_pending_cap(), kDefaultCap);
  EXPECT_EQ(cache.add_change(change(1), true).error().code(), RtpsErrorCode::DataReaderCacheNotSet);
}

// Received changes go to the data reader's history while the reader cache is still locked
// (cache first, history second); the caller gets the accepted changes to notify after it
// has unlocked.
TEST_F(ReaderHistoryCacheTest, HandsChangesOverInLockOrder) {
  auto cache = installed();
  int calls = 0;
  bool both_locked = true;
  history.on_call = [&] {
    ++calls;
    both_locked = both_locked && test_support::is_locked_elsewhere(cell) &&
                  test_support::is_locked_elsewhere(*history_cell);
  };
  auto accepted = cache->add_change(change(1), true);
  ASSERT_TRUE(accepted);
  EXPECT_EQ(calls, 2);  // stamp, then add
  EXPECT_TRUE(both_locked);
  EXPECT_EQ(sns(*accepted), (std::vector<std::int64_t>{1}));
  // The data reader's history holds it alone.
  EXPECT_TRUE(cache->changes().empty());
  ASSERT_EQ(history.added.size(), 1u);
  EXPECT_TRUE(history.added[0].apply_filters);
  // Stamped before it was shared.
  EXPECT_TRUE((*accepted)[0]->instance_handle.is_defined);
  EXPECT_EQ((*accepted)[0]->reception_timestamp, (types::RtpsTime{1, 0}));
  EXPECT_EQ(history.stored[0], (*accepted)[0]);
}

struct Arrival {
  std::int64_t sn;
  std::optional<std::int64_t> coherent_set;
  bool marker = false;
};

struct CoherentCase {
  std::string name;
  bool coherent_access;
  std::int32_t max_samples;
  std::vector<Arrival> arrivals;
  std::vector<std::int64_t> delivered;  // in order, over all arrivals
  std::vector<std::int64_t> last_result;
};

TEST_F(ReaderHistoryCacheTest, CoherentSetsAreHeldBackUntilComplete) {
  const CoherentCase cases[] = {
      {"complete set at the marker",
       true,
       100,
       {{10, 10}, {11, 10}, {12, 10}, {13, {}, true}},
       {10, 11, 12},
       {10, 11, 12}},
      {"gap at the marker", true, 100, {{10, 10}, {12, 10}, {13, {}, true}}, {}, {}},
      {"next set closes the previous one",
       true,
       100,
       {{10, 10}, {11, 10}, {12, 12}},
       {10, 11},
       {10, 11}},
      {"change outside sets closes the set",
       true,
       100,
       {{10, 10}, {11, 10}, {12, {}}},
       {10, 11, 12},
       {10, 11, 12}},
      {"outgrown set is dropped", true, 2, {{10, 10}, {11, 10}, {12, 10}, {13, {}, true}}, {}, {}},
      {"no coherent access delivers at once", false, 100, {{10, 10}, {11, 10}}, {10, 11}, {11}},
      // Writers send the unknown number outside sets; it must not open one that never closes.
      {"unknown set number is no set", true, 100, {{10, -(std::int64_t{1} << 32)}}, {10}, {10}},
  };
  for (const CoherentCase& c : cases) {
    SCOPED_TRACE(c.name);
    history.coherent_access = c.coherent_access;
    history.max_samples_limit = c.max_samples;
    history.added.clear();
    ReaderHistoryCache cache(kUserReader);
    cache.set_datareader_cache(history_cell);
    RtpsResult<std::vector<SharedCacheChange>> last;
    for (const Arrival& a : c.arrivals) {
      last = cache.add_change(a.marker ? end_marker(a.sn) : change(a.sn, a.coherent_set), true);
      ASSERT_TRUE(last);
    }
    EXPECT_EQ(sns(history.added_sns()), c.delivered);
    EXPECT_EQ(sns(*last), c.last_result);
    EXPECT_TRUE(cache.changes().empty());
  }
}

// Without a sample limit an open set still has a cap: a writer that never closes its set
// cannot make the reader hold its changes without bound.
TEST_F(ReaderHistoryCacheTest, OpenSetIsCappedWithoutASampleLimit) {
  history.coherent_access = true;
  history.max_samples_limit = -1;
  auto cache = installed();
  for (std::int64_t sn = 1; sn <= static_cast<std::int64_t>(kDefaultCap) + 1; ++sn) {
    ASSERT_TRUE(cache->add_change(change(sn, 1), true));
  }
  auto result = cache->add_change(end_marker(static_cast<std::int64_t>(kDefaultCap) + 2), true);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->empty());
  EXPECT_TRUE(history.added.empty());
}

TEST_F(ReaderHistoryCacheTest, ReleasedSetsAreReaddedWithoutFilters) {
  history.coherent_access = true;
  auto cache = installed();
  ASSERT_TRUE(cache->add_change(change(10, 10), true));
  ASSERT_TRUE(cache->add_change(change(11, {}), true));
  ASSERT_EQ(history.added.size(), 2u);
  EXPECT_FALSE(history.added[0].apply_filters);  // held back, then released
  EXPECT_TRUE(history.added[1].apply_filters);   // the change that closed the set
}

TEST_F(ReaderHistoryCacheTest, ReleasedSetIsCheckedAsAWhole) {
  history.coherent_access = true;
  history.batch_fits = false;
  auto cache = installed();
  // Three changes of two instances.
  ASSERT_TRUE(cache->add_change(change(10, 10, 1), true));
  ASSERT_TRUE(cache->add_change(change(11, 10, 2), true));
  ASSERT_TRUE(cache->add_change(change(12, 10, 1), true));
  auto result = cache->add_change(end_marker(13), true);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->empty());
  EXPECT_TRUE(history.added.empty());
  EXPECT_TRUE(cache->changes().empty());
  // Not acknowledged: the writer is asked for the whole set again, from its first change.
  EXPECT_EQ(cache->refused_from(), types::SequenceNumber::from_value(10));
  // Counted by the instances the history assigned, not by the (undefined) received handles.
  ASSERT_EQ(history.batch_checks.size(), 1u);
  EXPECT_EQ(history.batch_checks[0].size(), 2u);

  // A single change never goes through the check.
  ASSERT_TRUE(cache->add_change(change(14), true));
  EXPECT_EQ(history.batch_checks.size(), 1u);
  EXPECT_EQ(history.added_sns().size(), 1u);

  history.batch_fits = infrastructure::fail_with("limits unknown");
  ASSERT_TRUE(cache->add_change(change(20, 20), true));
  ASSERT_TRUE(cache->add_change(change(21, 20), true));
  auto failed = cache->add_change(end_marker(22), true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), RtpsError(RtpsErrorCode::DdsError, "Error: limits unknown"));
}

TEST_F(ReaderHistoryCacheTest, HistoryFailureStopsTheBatchAndKeepsEarlierChanges) {
  history.coherent_access = true;
  history.fail_at = types::SequenceNumber{0, 11};
  auto cache = installed();
  for (std::int64_t sn : {10, 11, 12}) ASSERT_TRUE(cache->add_change(change(sn, 10), true));
  auto result = cache->add_change(end_marker(13), true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), RtpsErrorCode::DdsError);
  EXPECT_EQ(result.error().message(), "Out of resources");
  EXPECT_EQ(sns(history.stored), (std::vector<std::int64_t>{10}));
}

// The data reader's history is the one holder of what it accepted: a change it refuses or
// evicts is gone at once, and one it lets go of (a take) pins nothing on the RTPS side. A
// builtin reader's changes come back to the pool, which makes its next ones; a user reader's
// are made by the receive road, so its pool keeps none.
TEST_F(ReaderHistoryCacheTest, RefusedEvictedAndTakenChangesAreHeldByNobody) {
  struct Case {
    types::EntityId reader;
    std::size_t idle;  // in the pool once everything is let go of
  };
  for (const Case& c : {Case{kUserReader, 0}, Case{kSedpReader, 4}}) {
    SCOPED_TRACE(c.reader.entity_kind.value);
    history.refuse = {2};
    history.keep = 2;
    history.stored.clear();
    ReaderHistoryCache cache(c.reader);
    cache.set_datareader_cache(history_cell);
    std::vector<std::weak_ptr<const CacheChange>> handed;
    for (std::int64_t sn : {1, 2, 3, 4}) {
      auto accepted = cache.add_change(change(sn), true);
      ASSERT_TRUE(accepted);
      for (const auto& a : *accepted) handed.push_back(a);
    }
    EXPECT_EQ(sns(history.stored), (std::vector<std::int64_t>{3, 4}));
    EXPECT_TRUE(cache.changes().empty());
    // 1 was evicted by 4: nobody holds it any more.
    ASSERT_EQ(handed.size(), 3u);
    EXPECT_TRUE(handed[0].expired());
    // What the history lets go of is gone too.
    history.stored.clear();
    for (const auto& weak : handed) EXPECT_TRUE(weak.expired());
    EXPECT_EQ(cache.pool().idle_count(), c.idle);
  }
}

// The removals of the changes a builtin reader keeps without a data reader's history.
TEST(ReaderHistoryCacheWithoutDataReader, RemovalByKey) {
  ReaderHistoryCache held(kSedpReader);
  auto* cache = &held;
  for (std::int64_t sn : {1, 2, 3, 4}) ASSERT_TRUE(cache->add_change(change(sn), true));
  ASSERT_TRUE(cache->add_change(change(2, {}, 1, 2), true));  // same number, other writer

  // Not stored: only the given reference goes.
  cache->remove_change(std::make_shared<const CacheChange>(change(9)));
  EXPECT_EQ(cache->changes().size(), 5u);

  cache->remove_change(std::make_shared<const CacheChange>(change(2)));
  EXPECT_EQ(sns(cache->changes()), (std::vector<std::int64_t>{1, 3, 4, 2}));
  EXPECT_EQ(cache->changes().back()->writer_guid, writer_guid(2));

  cache->remove_changes(
      {{writer_guid(1), {0, 1}}, {writer_guid(1), {0, 4}}, {writer_guid(1), {0, 7}}});
  EXPECT_EQ(sns(cache->changes()), (std::vector<std::int64_t>{3, 2}));
  EXPECT_EQ(cache->pool().idle_count(), 5u);  // the given references too, as sole owners
}

// How a step of a removal case treats its numbers (all of writer 1).
enum class RemovalStep {
  kAdd,             // accepted, one call each
  kHanded,          // removed by the object the cache handed on, one call each
  kCopy,            // removed by an equal object of its own, one call each
  kHandedTogether,  // the handed objects, in one `remove_held_changes`
  kCopiesTogether,  // copies in one `remove_held_changes`: not those it handed on
  kKeys,            // in one `remove_changes`
};

struct RemovalCase {
  std::string name;
  std::int64_t held;  // 1..held accepted first
  std::vector<std::pair<RemovalStep, std::vector<std::int64_t>>> steps;
  std::vector<std::int64_t> left;
  std::size_t idle;  // changes back in the pool once nobody else holds them
};

// Changes leave a builtin reader's own cache from anywhere, the rest keep their order of
// acceptance at both ends and in between, through the compactions of the empty slots, and
// every change that leaves goes back to the pool with the reference given.
TEST(ReaderHistoryCacheWithoutDataReader, RemovalKeepsTheOrderOfTheRest) {
  // A thousand changes: the even ones leave, then the odd ones of the middle, one by one (the
  // empty slots outnumber the held ones, so they are compacted), then all the rest but the last
  // at once, by the very objects, which the compacted slots must still find.
  std::vector<std::int64_t> evens;
  std::vector<std::int64_t> middle_odds;
  std::vector<std::int64_t> outer_odds_but_last;
  for (std::int64_t sn = 1; sn <= 1000; ++sn) {
    if (sn % 2 == 0) {
      evens.push_back(sn);
    } else if (sn > 300 && sn < 700) {
      middle_odds.push_back(sn);
    } else if (sn != 999) {
      outer_odds_but_last.push_back(sn);
    }
  }
  using enum RemovalStep;
  const RemovalCase cases[] = {
      {"from the middle", 5, {{kHanded, {3}}}, {1, 2, 4, 5}, 1},
      {"from the front, then the next", 5, {{kHanded, {1, 2}}}, {3, 4, 5}, 2},
      {"from the back", 5, {{kHanded, {5}}}, {1, 2, 3, 4}, 1},
      {"an unknown change", 3, {{kCopy, {9}}}, {1, 2, 3}, 1},  // only the copy comes back
      {"by a copy with the same key", 3, {{kCopy, {2}}}, {1, 3}, 2},
      {"many handed changes at once",
       10,
       {{kHandedTogether, {2, 4, 6, 8, 10}}},
       {1, 3, 5, 7, 9},
       5},
      {"copies among held changes", 3, {{kCopiesTogether, {1, 2}}}, {1, 2, 3}, 0},
      {"by keys, a missing one too", 5, {{kKeys, {1, 4, 7}}}, {2, 3, 5}, 2},
      {"emptied, then added to", 3, {{kHanded, {2, 1, 3}}, {kAdd, {4}}}, {4}, 3},
      {"compacted, then added to and removed from",
       10,
       {{kHanded, {5, 3, 7, 2, 8, 4}},  // compacted at the sixth
        {kHandedTogether, {6}},
        {kAdd, {11, 12}},
        {kHandedTogether, {10}},
        {kCopy, {9}},
        {kKeys, {1, 12}}},
       {11},
       12},
      {"a thousand, compacted on the way",
       1000,
       {{kHanded, evens}, {kHanded, middle_odds}, {kHandedTogether, outer_odds_but_last}},
       {999},
       999},
  };
  for (const RemovalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderHistoryCache cache(kSedpReader);
    std::map<std::int64_t, SharedCacheChange> handed;
    auto add = [&](std::int64_t sn) {
      auto accepted = cache.add_change(change(sn), true);
      ASSERT_TRUE(accepted);
      ASSERT_EQ(accepted->size(), 1u);
      handed[sn] = accepted->front();
    };
    auto take_handed = [&](std::int64_t sn) { return std::move(handed.extract(sn).mapped()); };
    auto copy = [](std::int64_t sn) { return std::make_shared<const CacheChange>(change(sn)); };
    for (std::int64_t sn = 1; sn <= c.held; ++sn) add(sn);
    for (const auto& [step, numbers] : c.steps) {
      std::vector<SharedCacheChange> together;
      std::set<ChangeKey> keys;
      for (std::int64_t sn : numbers) {
        switch (step) {
          case kAdd:
            add(sn);
            break;
          case kHanded:
            cache.remove_change(take_handed(sn));
            break;
          case kCopy:
            cache.remove_change(copy(sn));
            break;
          case kHandedTogether:
            together.push_back(take_handed(sn));
            break;
          case kCopiesTogether:
            together.push_back(copy(sn));
            break;
          case kKeys:
            keys.insert({writer_guid(1), types::SequenceNumber::from_value(sn)});
            break;
        }
      }
      if (!together.empty()) cache.remove_held_changes(together);
      if (!keys.empty()) cache.remove_changes(keys);
    }
    EXPECT_EQ(sns(cache.changes()), c.left);
    ASSERT_EQ(cache.changes().size(), c.left.size());
    if (!c.left.empty()) {
      EXPECT_EQ(cache.changes().front()->sequence_number.value(), c.left.front());
      EXPECT_EQ(cache.changes().back()->sequence_number.value(), c.left.back());
    }
    // What is still held stays held by the very objects handed on.
    for (const SharedCacheChange& held : cache.changes()) {
      const auto found = handed.find(held->sequence_number.value());
      EXPECT_TRUE(found != handed.end() && found->second == held) << held->sequence_number.value();
    }
    // Once nobody else holds them; the changes still held are not given back.
    handed.clear();
    EXPECT_EQ(cache.pool().idle_count(), c.idle);
  }
}

TEST_F(ReaderHistoryCacheTest, DroppedPendingSetIsNeverDelivered) {
  history.coherent_access = true;
  auto cache = installed();
  ASSERT_TRUE(cache->add_change(change(10, 10), true));
  ASSERT_TRUE(cache->add_change(change(20, 20, 1, 2), true));
  cache->drop_pending_coherent_set(writer_guid(1));
  EXPECT_TRUE(cache->add_change(end_marker(11), true)->empty());
  EXPECT_EQ(cache->coherent_pending().size(), 1u);  // the other writer's set stays open
  EXPECT_TRUE(history.added.empty());
}

TEST(ReaderHistoryCacheWithoutDataReader, BuiltinReaderKeepsTheNewest2000) {
  ReaderHistoryCache cache(kSedpReader);
  SharedCacheChange middle;
  auto add = [&](std::int64_t sn) {
    auto kept = cache.add_change(change(sn), false);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 1u);
    if (sn == 1000) middle = kept->front();
  };
  for (std::int64_t sn = 1; sn <= 2001; ++sn) add(sn);
  EXPECT_EQ(cache.changes().size(), 2000u);
  EXPECT_EQ(cache.changes().front()->sequence_number.value(), 2);
  EXPECT_EQ(cache.pool().idle_count(), 1u);  // the oldest was given back

  // A change taken out of the middle makes room for one: the next drops nothing, the one
  // after drops the oldest again.
  cache.remove_change(std::move(middle));
  add(2002);
  EXPECT_EQ(cache.changes().front()->sequence_number.value(), 2);
  add(2003);
  std::vector<std::int64_t> expected;
  for (std::int64_t sn = 3; sn <= 2003; ++sn) {
    if (sn != 1000) expected.push_back(sn);
  }
  EXPECT_EQ(sns(cache.changes()), expected);
  EXPECT_EQ(cache.pool().idle_count(), 3u);
}

TEST(ReaderHistoryCacheWithoutDataReader, UserReaderRefuses) {
  ReaderHistoryCache cache(kUserReader);
  auto result = cache.add_change(change(1), true);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), RtpsError(RtpsErrorCode::DataReaderCacheNotSet,
                                      "DataReader cache is not set for ReaderHistoryCache"));
  EXPECT_TRUE(cache.changes().empty());
}

TEST(ReaderHistoryCacheWithoutDataReader, BuiltinReceptionBecomesAFullyResetChange) {
  ReaderHistoryCacheCell cell{kSedpReader};
  // A pooled change with leftovers of an earlier sample.
  {
    auto cache = cell.lock();
    CacheChange used = change(50, 50);
    used.reception_timestamp = types::RtpsTime{9, 9};
    used.lifespan_duration = infrastructure::Duration{1, 0};
    ASSERT_TRUE(cache->add_change(std::move(used), false));
    cache->remove_changes({{writer_guid(1), {0, 50}}});
    ASSERT_EQ(cache->pool().idle_count(), 1u);
  }
  const std::vector<std::uint8_t> data{0, 3, 0, 0, 7};
  const std::array<std::uint8_t, 16> key{1, 2, 3};
  ReaderHistoryCache::add_builtin_change(cell,
                                         {writer_guid(4), {0, 6}, types::RtpsTime{5, 0}, data}, key,
                                         ChangeKind::NotAliveDisposed);

  auto cache = cell.lock();
  ASSERT_EQ(cache->changes().size(), 1u);
  const CacheChange& got = *cache->changes().front();
  EXPECT_EQ(got.kind, ChangeKind::NotAliveDisposed);
  EXPECT_EQ(got.writer_guid, writer_guid(4));
  EXPECT_EQ(got.sequence_number, (types::SequenceNumber{0, 6}));
  EXPECT_EQ(got.instance_handle, (types::InstanceHandle{key, true}));
  EXPECT_EQ(got.source_timestamp, (types::RtpsTime{5, 0}));
  EXPECT_FALSE(got.data_payload.is_shared());
  EXPECT_EQ(
      std::vector<std::uint8_t>(got.data_payload.bytes().begin(), got.data_payload.bytes().end()),
      data);
  EXPECT_FALSE(got.reception_timestamp);
  EXPECT_FALSE(got.lifespan_duration);
  EXPECT_EQ(got.presentation_info, PresentationInfo{});
  EXPECT_FALSE(got.fragmented);
  EXPECT_EQ(cache->pool().idle_count(), 0u);
}

// Listening threads deliver while the application takes from the data reader's history and
// an autopurge removes changes: every path keeps to its locks.
TEST_F(ReaderHistoryCacheTest, ConcurrentDeliveryTakeAndPurge) {
  { installed(); }
  constexpr int kWriters = 3;
  constexpr int kPerWriter = 300;
  std::atomic<bool> done{false};
  std::vector<std::thread> threads;
  for (int w = 1; w <= kWriters; ++w) {
    threads.emplace_back([&, w] {
      for (int sn = 1; sn <= kPerWriter; ++sn) {
        auto cache = cell.lock();
        ASSERT_TRUE(cache->add_change(change(sn, {}, 1, static_cast<std::uint8_t>(w)), true));
      }
    });
  }
  std::thread taker([&] {
    while (!done.load()) {
      auto locked = history_cell->lock();
      auto& fake = static_cast<FakeDataReaderHistory&>(**locked);
      fake.stored.clear();
    }
  });
  std::thread purger([&] {
    for (int sn = 1; sn <= kPerWriter; sn += 10) {
      auto cache = cell.lock();
      cache->remove_changes({{writer_guid(1), types::SequenceNumber::from_value(sn)}});
    }
  });
  for (auto& thread : threads) thread.join();
  purger.join();
  done = true;
  taker.join();

  auto cache = cell.lock();
  EXPECT_EQ(history.added.size(), static_cast<std::size_t>(kWriters * kPerWriter));
  EXPECT_TRUE(cache->changes().empty());
}

}  // namespace
}  // namespace zorvane::rtps::entities::history
