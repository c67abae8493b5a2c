// The writer cache's ring of changes answers as an ordered map of number to change would, across
// wrap-around, growth, holes, packing and shrinking; and its room follows the changes it holds.

#include "rtps/entities/writer/writer_history_cache_changes.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

namespace zorvane::rtps::entities::writer {
namespace {

using history::CacheChange;
using history::SharedCacheChange;
using types::SequenceNumber;

SequenceNumber sn_of(std::int64_t v) { return SequenceNumber::from_value(v); }

SharedCacheChange change_of(std::int64_t v) {
  CacheChange c;
  c.sequence_number = sn_of(v);
  return std::make_shared<const CacheChange>(std::move(c));
}

using Model = std::map<std::int64_t, SharedCacheChange>;

void expect_same(const WriterHistoryChanges& ring, const Model& model, std::int64_t probe_to) {
  ASSERT_EQ(ring.size(), model.size());
  ASSERT_EQ(ring.empty(), model.empty());
  std::vector<std::int64_t> forward;
  for (const auto& [sn, change] : ring) {
    EXPECT_EQ(change->sequence_number, sn);
    forward.push_back(sn.value());
  }
  std::vector<std::int64_t> expected;
  for (const auto& [v, change] : model) expected.push_back(v);
  ASSERT_EQ(forward, expected);
  std::vector<std::int64_t> backward;
  for (auto it = ring.rbegin(); it != ring.rend(); ++it) backward.push_back(it->first.value());
  ASSERT_EQ(backward, std::vector<std::int64_t>(expected.rbegin(), expected.rend()));
  for (std::int64_t v = 0; v <= probe_to; ++v) {
    const auto found = ring.find(sn_of(v));
    const auto at = model.find(v);
    ASSERT_EQ(found != ring.end(), at != model.end()) << v;
    if (at != model.end()) {
      EXPECT_EQ(found->second, at->second) << v;
    }
    const auto lower = ring.lower_bound(sn_of(v));
    const auto model_lower = model.lower_bound(v);
    ASSERT_EQ(lower == ring.end(), model_lower == model.end()) << v;
    if (lower != ring.end()) {
      EXPECT_EQ(lower->first.value(), model_lower->first) << v;
    }
    const auto upper = ring.upper_bound(sn_of(v));
    const auto model_upper = model.upper_bound(v);
    ASSERT_EQ(upper == ring.end(), model_upper == model.end()) << v;
    if (upper != ring.end()) {
      EXPECT_EQ(upper->first.value(), model_upper->first) << v;
    }
  }
}

// Writes numbered in order, each followed by removals of the kinds a writer cache makes: the
// oldest (an acknowledgement), a random one (an instance's change replaced), the newest, and
// now and then a number below the newest stored again (a re-added change, or a hole refilled).
TEST(WriterHistoryChanges, AnswersAsAnOrderedMapThroughEveryKindOfChange) {
  struct Mix {
    const char* name;
    int oldest, middle, newest, refill;  // weights out of 100
    int target;                          // the changes kept about
  };
  const Mix mixes[] = {
      {"acknowledged in order", 90, 0, 0, 0, 40},
      {"replaced in the middle", 20, 70, 5, 5, 300},
      {"mixed", 40, 40, 10, 10, 60},
      {"holes refilled", 30, 40, 0, 30, 20},
  };
  for (const Mix& mix : mixes) {
    SCOPED_TRACE(mix.name);
    std::mt19937 random(7);
    WriterHistoryChanges ring;
    Model model;
    std::int64_t next = 1;
    for (int step = 0; step < 6000; ++step) {
      const bool add = model.size() < static_cast<std::size_t>(mix.target) ||
                       std::uniform_int_distribution<int>(0, 1)(random) == 0;
      if (add) {
        ring.insert(sn_of(next), change_of(next));
        model.emplace(next, ring.find(sn_of(next))->second);
        ++next;
      } else if (!model.empty()) {
        const int pick = std::uniform_int_distribution<int>(0, 99)(random);
        auto victim = model.begin();
        if (pick >= mix.oldest + mix.middle + mix.newest) {
          // A number below the newest that is not stored, when there is one.
          const std::int64_t low = model.begin()->first;
          const std::int64_t v = std::uniform_int_distribution<std::int64_t>(
              std::max<std::int64_t>(1, low - 3), next - 1)(random);
          if (!model.contains(v)) {
            ring.insert(sn_of(v), change_of(v));
            model.emplace(v, ring.find(sn_of(v))->second);
          }
          continue;
        }
        if (pick >= mix.oldest + mix.middle) {
          victim = std::prev(model.end());
        } else if (pick >= mix.oldest) {
          std::advance(victim,
                       std::uniform_int_distribution<std::size_t>(0, model.size() - 1)(random));
        }
        const auto erased = ring.erase(ring.find(sn_of(victim->first)));
        const auto after = model.erase(victim);
        ASSERT_EQ(erased == ring.end(), after == model.end());
        if (after != model.end()) {
          ASSERT_EQ(erased->first.value(), after->first);
        }
      }
      if (step % 97 == 0) expect_same(ring, model, next + 1);
    }
    expect_same(ring, model, next + 1);
    // Its room stays within a bound of the changes held, holes included.
    EXPECT_LE(ring.room(), 4 * (model.size() + 64));
  }
}

// One old change stays while many after it come and go, as a long-lived instance beside a busy
// one: the holes are packed away instead of growing the ring with every number written.
TEST(WriterHistoryChanges, ALongLivedChangeBesideABusyOneKeepsTheRoomBounded) {
  WriterHistoryChanges ring;
  ring.insert(sn_of(1), change_of(1));
  for (std::int64_t v = 2; v < 100000; ++v) {
    ring.insert(sn_of(v), change_of(v));
    if (v > 2) ring.erase(ring.find(sn_of(v - 1)));
  }
  ASSERT_EQ(ring.size(), 2u);
  EXPECT_EQ(ring.begin()->first.value(), 1);
  EXPECT_EQ(ring.rbegin()->first.value(), 99999);
  EXPECT_LE(ring.room(), 128u);
  // And a ring once large is made small again as it empties from the front.
  WriterHistoryChanges large;
  for (std::int64_t v = 1; v <= 50000; ++v) large.insert(sn_of(v), change_of(v));
  for (std::int64_t v = 1; v <= 49990; ++v) large.erase(large.begin());
  EXPECT_EQ(large.size(), 10u);
  EXPECT_LE(large.room(), 2048u);
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
