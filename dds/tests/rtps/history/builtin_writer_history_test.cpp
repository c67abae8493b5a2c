#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/history/history_fakes.hpp"

namespace zorvane::rtps::entities::history {
namespace {

using test_support::FakeParticipant;
using test_support::FakeWriter;
using test_support::kSedpWriter;

// The announcement (or disposal) of endpoint `endpoint` under number `sn`.
SharedCacheChange announcement(std::int64_t sn, std::uint32_t endpoint,
                               ChangeKind kind = ChangeKind::Alive) {
  CacheChange c;
  c.kind = kind;
  c.writer_guid.entity_id = kSedpWriter;
  c.sequence_number = types::SequenceNumber::from_value(sn);
  types::Guid announced;
  announced.prefix[0] = 7;
  announced.entity_id.entity_key = {static_cast<std::uint8_t>(endpoint >> 16),
                                    static_cast<std::uint8_t>(endpoint >> 8),
                                    static_cast<std::uint8_t>(endpoint)};
  announced.entity_id.entity_kind.value = 0x02;
  c.instance_handle = types::InstanceHandle::from_guid(announced);
  return std::make_shared<const CacheChange>(std::move(c));
}

// The kind of the stored change of each instance, and the number of stored changes.
struct Stored {
  std::map<types::InstanceHandle, ChangeKind> by_instance;
  std::size_t size = 0;
};

Stored stored(const writer::WriterHistoryCache& cache) {
  Stored s;
  for (const auto& [sn, c] : cache.changes()) s.by_instance[c->instance_handle] = c->kind;
  s.size = cache.changes().size();
  return s;
}

struct BuiltinWriterHistoryTest : ::testing::Test {
  std::shared_ptr<FakeParticipant> participant = std::make_shared<FakeParticipant>();
  FakeWriter writer;
  writer::WriterHistoryCache cache{participant, kSedpWriter};
  std::int64_t next_sn = 1;

  void announce(std::uint32_t endpoint, ChangeKind kind = ChangeKind::Alive) {
    ASSERT_TRUE(cache.add_change_builtin(announcement(next_sn++, endpoint, kind), writer));
  }
};

// More endpoints than the bound: every one keeps its announcement.
TEST_F(BuiltinWriterHistoryTest, EveryLiveEndpointKeepsItsAnnouncementPastTheBound) {
  constexpr std::uint32_t kEndpoints = 2500;
  for (std::uint32_t e = 0; e < kEndpoints; ++e) announce(e);
  const Stored s = stored(cache);
  EXPECT_EQ(s.size, kEndpoints);
  EXPECT_EQ(s.by_instance.size(), kEndpoints);
  EXPECT_EQ(cache.changes().begin()->first.value(), 1);
  EXPECT_EQ(participant->logic->calls().size(), kEndpoints);
}

TEST_F(BuiltinWriterHistoryTest, ReannouncingReplacesTheOlderChangeOfTheEndpoint) {
  SharedCacheChange first = announcement(next_sn++, 1);
  std::weak_ptr<const CacheChange> first_alive = first;
  ASSERT_TRUE(cache.add_change_builtin(std::move(first), writer));
  announce(2);
  announce(1);  // sn 3
  EXPECT_TRUE(first_alive.expired());
  std::vector<std::int64_t> sns;
  for (const auto& [sn, c] : cache.changes()) sns.push_back(sn.value());
  EXPECT_EQ(sns, (std::vector<std::int64_t>{2, 3}));

  // A disposal replaces the announcement, and a new announcement the disposal.
  announce(1, ChangeKind::NotAliveDisposed);  // sn 4
  EXPECT_EQ(cache.changes().size(), 2u);
  EXPECT_EQ(cache.changes().rbegin()->second->kind, ChangeKind::NotAliveDisposed);
  announce(1);  // sn 5
  EXPECT_EQ(stored(cache).by_instance.at(announcement(0, 1)->instance_handle), ChangeKind::Alive);
  EXPECT_EQ(cache.changes().size(), 2u);

  // Removing a superseded number leaves the endpoint's latest change in place and indexed.
  cache.remove_change(announcement(3, 1));
  announce(1);  // sn 6
  EXPECT_EQ(cache.changes().size(), 2u);
  EXPECT_FALSE(cache.changes().contains({0, 5}));

  // A change older than the stored one is neither stored nor sent.
  const std::size_t calls = participant->logic->calls().size();
  ASSERT_TRUE(cache.add_change_builtin(announcement(1, 2, ChangeKind::NotAliveDisposed), writer));
  EXPECT_EQ(cache.changes().at({0, 2})->kind, ChangeKind::Alive);
  EXPECT_EQ(participant->logic->calls().size(), calls);
  EXPECT_EQ(cache.max_sequence_number().value(), 6);

  // After removal the endpoint starts afresh.
  cache.remove_change(announcement(6, 1));
  announce(1);
  EXPECT_EQ(cache.changes().size(), 2u);
}

// Endpoints that come and go leave disposals; those, not the live announcements, give way.
TEST_F(BuiltinWriterHistoryTest, ChurnNeverEvictsLiveAnnouncements) {
  for (const std::uint32_t live : {1900u, 2500u}) {
    SCOPED_TRACE(live);
    participant = std::make_shared<FakeParticipant>();
    cache = writer::WriterHistoryCache(participant, kSedpWriter);
    for (std::uint32_t e = 0; e < live; ++e) announce(e);
    for (std::uint32_t e = 100000; e < 105000; ++e) {
      announce(e);
      announce(e, e % 2 ? ChangeKind::NotAliveDisposed : ChangeKind::NotAliveUnregistered);
    }
    const Stored s = stored(cache);
    std::size_t alive = 0;
    for (const auto& [handle, kind] : s.by_instance) alive += kind == ChangeKind::Alive;
    EXPECT_EQ(alive, live);
    for (std::uint32_t e = 0; e < live; ++e) {
      ASSERT_TRUE(s.by_instance.contains(announcement(0, e)->instance_handle)) << e;
    }
    // The bound still holds for the disposals: below it they fill up to it, above it only the
    // newest is left.
    EXPECT_EQ(s.size,
              std::max<std::size_t>(writer::WriterHistoryCache::kMaxBuiltinChanges, live + 1));
    EXPECT_EQ(cache.changes().rbegin()->first.value(), next_sn - 1);
  }
}

}  // namespace
}  // namespace zorvane::rtps::entities::history
