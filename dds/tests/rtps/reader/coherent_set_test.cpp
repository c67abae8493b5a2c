// Coherent sets as a reliable reader receives them: held back in the cache until the set is
// closed, and delivered only when every one of its numbers arrived.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "rtps/entities/history/reader_history_cache.hpp"
#include "rtps/reader/reader_test_util.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

using test_support::change;
using test_support::end_marker;
using test_support::heartbeat;
using test_support::ReaderRig;
using test_support::writer_guid;

struct Step {
  enum Kind { Data, Marker, Heartbeat } kind;
  std::int64_t sn;
  std::optional<std::int64_t> set = std::nullopt;
  std::int64_t last = 0;  // of a heartbeat
};

struct Case {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::int64_t> delivered;
};

TEST(CoherentSetTest, SetsAreReleasedWholeOrNotAtAll) {
  const Case cases[] = {
      {"released at the marker",
       {{Step::Heartbeat, 1, {}, 4},
        {Step::Data, 1, 1},
        {Step::Data, 2, 1},
        {Step::Data, 3, 1},
        {Step::Marker, 4}},
       {1, 2, 3}},
      {"a new set releases the old one",
       {{Step::Heartbeat, 1, {}, 5},
        {Step::Data, 1, 1},
        {Step::Data, 2, 1},
        {Step::Data, 3, 1},
        {Step::Data, 4, 4},
        {Step::Marker, 5}},
       {1, 2, 3, 4}},
      // 3, the set's last change, is gone from the writer: the set is incomplete.
      {"a missing last change drops the set",
       {{Step::Heartbeat, 1, {}, 3},
        {Step::Data, 1, 1},
        {Step::Data, 2, 1},
        {Step::Heartbeat, 4, {}, 5},
        {Step::Data, 4, 4},
        {Step::Marker, 5}},
       {4}},
      {"a missing middle change drops the set",
       {{Step::Heartbeat, 1, {}, 3},
        {Step::Data, 1, 1},
        {Step::Heartbeat, 3, {}, 4},
        {Step::Data, 3, 1},
        {Step::Marker, 4}},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReaderRig rig({}, /*coherent=*/true);
    test_support::FakeAcknackSender acks;
    ASSERT_TRUE(rig.match(1));
    std::uint32_t count = 0;
    for (const Step& step : c.steps) {
      switch (step.kind) {
        case Step::Data:
          ASSERT_TRUE(rig.reader->receive_change(change(step.sn, 1, step.set)));
          break;
        case Step::Marker:
          ASSERT_TRUE(rig.reader->receive_change(end_marker(step.sn)));
          break;
        case Step::Heartbeat:
          ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1),
                                                    heartbeat(step.sn, step.last, ++count), acks));
          break;
      }
    }
    EXPECT_EQ(rig.delivered(), c.delivered);
  }
}

// The bound of a set closed by the next set is that change's own number.
TEST(CoherentSetTest, CacheChecksTheClosedSetsLastChange) {
  auto fake = std::make_unique<history::test_support::FakeDataReaderHistory>();
  fake->coherent_access = true;
  auto* seen = fake.get();
  auto cell = std::make_shared<history::DataReaderHistoryCell>(std::move(fake));
  history::ReaderHistoryCache cache(test_support::reader_guid().entity_id);
  cache.set_datareader_cache(cell);
  // Set 10 holds 10 and 11; its last change 12 never came.
  ASSERT_TRUE(cache.add_change(change(10, 1, 10), true));
  ASSERT_TRUE(cache.add_change(change(11, 1, 10), true));
  auto closing = cache.add_change(change(13, 1, 13), true);
  ASSERT_TRUE(closing);
  EXPECT_TRUE(closing->empty());
  // A change outside sets closes the same way.
  ASSERT_TRUE(cache.add_change(change(14, 1, 13), true));
  auto outside = cache.add_change(change(16, 1), true);
  ASSERT_TRUE(outside);
  EXPECT_EQ(test_support::numbers(*outside), (std::vector<std::int64_t>{16}));
  auto locked = cell->lock();
  EXPECT_EQ(test_support::numbers(seen->added_sns()), (std::vector<std::int64_t>{16}));
}

}  // namespace
}  // namespace zorvane::rtps::entities::reader
