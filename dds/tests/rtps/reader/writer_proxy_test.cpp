#include "rtps/entities/reader/writer_proxy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <utility>
#include <vector>

#include "rtps/reader/reader_test_util.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

using test_support::change;
using test_support::make_proxy;
using test_support::numbers;
using test_support::sn;

messages::submessages::Gap gap_of(std::int64_t start, std::int64_t base,
                                  std::vector<std::uint32_t> members = {}) {
  return test_support::gap(start, base, std::move(members));
}

TEST(WriterProxyTest, HeartbeatsRecordMissingNumbersAndCountLosses) {
  WriterProxy proxy = make_proxy();
  EXPECT_EQ(proxy.expected_sn(), types::SEQUENCENUMBER_UNKNOWN);

  HeartbeatOutcome first = proxy.update_from_heartbeat(sn(1), sn(3));
  EXPECT_EQ(proxy.expected_sn(), sn(1));
  EXPECT_EQ(first.base, sn(1));
  EXPECT_EQ(numbers(first.missing), (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(first.lost, 0u);
  ASSERT_EQ(proxy.changes_from_writer().size(), 3u);
  for (const auto& [number, record] : proxy.changes_from_writer()) {
    EXPECT_EQ(record.status, ChangeFromWriterStatus::Missing) << number.value();
  }

  // 1 and 2 never came and the writer no longer has them.
  HeartbeatOutcome second = proxy.update_from_heartbeat(sn(3), sn(5));
  EXPECT_EQ(second.lost, 2u);
  EXPECT_EQ(second.base, sn(3));
  EXPECT_EQ(numbers(second.missing), (std::vector<std::int64_t>{3, 4, 5}));
  EXPECT_FALSE(proxy.changes_from_writer().contains(sn(1)));
  EXPECT_EQ(proxy.expected_sn(), sn(3));

  // A writer that holds nothing: nothing recorded, everything below first acknowledged.
  WriterProxy empty = make_proxy();
  HeartbeatOutcome none = empty.update_from_heartbeat(sn(5), sn(4));
  EXPECT_TRUE(none.missing.empty());
  EXPECT_TRUE(empty.changes_from_writer().empty());
  EXPECT_EQ(none.base, sn(5));

  // HEARTBEATs that announce only what is here: nothing missing, lost or recorded, the mark
  // where it was; one reaching past it records the new numbers as before.
  WriterProxy steady = make_proxy();
  steady.update_from_heartbeat(sn(1), sn(0));
  for (std::int64_t n = 1; n <= 4; ++n) ASSERT_EQ(steady.receive_change(change(n)).size(), 1u);
  for (const auto& [low, high] : {std::pair{1, 4}, std::pair{3, 4}, std::pair{5, 4}}) {
    SCOPED_TRACE(low);
    const HeartbeatOutcome quiet = steady.update_from_heartbeat(sn(low), sn(high));
    EXPECT_EQ(quiet.base, sn(5));
    EXPECT_TRUE(quiet.missing.empty());
    EXPECT_EQ(quiet.lost, 0u);
    EXPECT_TRUE(steady.changes_from_writer().empty());
    EXPECT_EQ(steady.expected_sn(), sn(5));
  }
  const HeartbeatOutcome ahead = steady.update_from_heartbeat(sn(2), sn(6));
  EXPECT_EQ(ahead.base, sn(5));
  EXPECT_EQ(numbers(ahead.missing), (std::vector<std::int64_t>{5, 6}));
  EXPECT_EQ(steady.changes_from_writer().size(), 2u);
}

// Which HEARTBEAT counts as new after one with count 10 at t = 1 s: counts wrap, and a count
// not ahead is new again once the recount interval has passed (a restarted writer).
TEST(WriterProxyTest, HeartbeatIsNewWhenAheadOrAfterTheRecountInterval) {
  using std::chrono::milliseconds;
  WriterProxy proxy = make_proxy();
  EXPECT_TRUE(proxy.is_new_heartbeat(10, milliseconds(1000))) << "the first one";
  proxy.record_heartbeat(10, milliseconds(1000));
  EXPECT_EQ(proxy.last_heartbeat_count(), 10);
  struct Case {
    std::uint32_t count;
    std::int64_t at_ms;
    bool is_new;
  };
  const Case cases[] = {
      {11, 1000, true}, {10, 1000, false},         {9, 1100, false},
      {10, 1200, true}, {0x8000000a, 1000, false},  // half the range ahead is behind
  };
  for (const Case& c : cases) {
    EXPECT_EQ(proxy.is_new_heartbeat(c.count, milliseconds(c.at_ms)), c.is_new)
        << c.count << " at " << c.at_ms;
  }
  proxy.record_heartbeat(0xffffffff, milliseconds(2000));
  EXPECT_TRUE(proxy.is_new_heartbeat(0, milliseconds(2000))) << "the count wraps";

  EXPECT_EQ(proxy.next_acknack_count(), 1u);
  EXPECT_EQ(proxy.next_acknack_count(), 2u);
  EXPECT_EQ(proxy.acknack_count(), 2u);
}

TEST(WriterProxyTest, ChangesAreReleasedInOrder) {
  WriterProxy proxy = make_proxy();
  proxy.update_from_heartbeat(sn(4), sn(7));
  EXPECT_TRUE(proxy.receive_change(change(5)).empty());
  EXPECT_TRUE(proxy.receive_change(change(7)).empty());
  EXPECT_EQ(numbers(proxy.receive_change(change(4))), (std::vector<std::int64_t>{4, 5}));
  EXPECT_EQ(proxy.expected_sn(), sn(6));
  EXPECT_EQ(numbers(proxy.received_changes()), (std::vector<std::int64_t>{7}));
  // Duplicates of released and held numbers are dropped.
  EXPECT_TRUE(proxy.receive_change(change(5)).empty());
  EXPECT_TRUE(proxy.receive_change(change(7)).empty());
  EXPECT_EQ(numbers(proxy.receive_change(change(6))), (std::vector<std::int64_t>{6, 7}));
  EXPECT_EQ(proxy.expected_sn(), sn(8));
}

// Bookkeeping of released numbers is folded away: a long in-order stream keeps no records.
TEST(WriterProxyTest, InOrderStreamKeepsNoRecords) {
  WriterProxy proxy = make_proxy();
  proxy.update_from_heartbeat(sn(1), sn(1));
  for (std::int64_t n = 1; n <= 5000; ++n) ASSERT_EQ(proxy.receive_change(change(n)).size(), 1u);
  EXPECT_TRUE(proxy.changes_from_writer().empty());
  EXPECT_EQ(proxy.lowest_unreceived(), sn(5001));
}

// Changes held before the first HEARTBEAT become due when it names them first.
TEST(WriterProxyTest, HeartbeatMakesHeldChangesDue) {
  WriterProxy proxy = make_proxy();
  EXPECT_TRUE(proxy.receive_change(change(3)).empty());
  EXPECT_TRUE(proxy.receive_change(change(4)).empty());
  proxy.update_from_heartbeat(sn(3), sn(4));
  EXPECT_EQ(numbers(proxy.take_deliverable_changes()), (std::vector<std::int64_t>{3, 4}));
  EXPECT_EQ(proxy.expected_sn(), sn(5));
}

// Not even a run from 1 is due before the writer's first HEARTBEAT or GAP says where its
// numbers start.
TEST(WriterProxyTest, FirstChangesWaitForTheFirstHeartbeat) {
  WriterProxy proxy = make_proxy();
  EXPECT_TRUE(proxy.receive_change(change(2)).empty());
  EXPECT_TRUE(proxy.receive_change(change(1)).empty());
  EXPECT_EQ(proxy.expected_sn(), types::SEQUENCENUMBER_UNKNOWN);
  proxy.update_from_heartbeat(sn(1), sn(2));
  EXPECT_EQ(numbers(proxy.take_deliverable_changes()), (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(proxy.expected_sn(), sn(3));
}

TEST(WriterProxyTest, LowestUnreceivedWalksCompleteRecords) {
  WriterProxy proxy = make_proxy();
  EXPECT_EQ(proxy.lowest_unreceived(), sn(1));
  proxy.received_change_set(sn(5));
  proxy.received_change_set(sn(6), FragmentBookkeeping{{1}, 3, false});
  EXPECT_EQ(proxy.lowest_unreceived(), sn(6));

  // An existing record keeps its bookkeeping: only the status changes.
  proxy.received_change_set(sn(6), FragmentBookkeeping{{1, 2, 3}, 3, true});
  EXPECT_EQ(proxy.changes_from_writer().at(sn(6)).fragments.complete, false);

  WriterProxy whole = make_proxy();
  whole.received_change_set(sn(5));
  whole.received_change_set(sn(6), FragmentBookkeeping{{1, 2}, 2, true});
  EXPECT_EQ(whole.lowest_unreceived(), sn(7));
}

// Fragments come in any order and more than once; numbers beyond the sample's count are not
// fragments of it. What is missing is always the exact complement.
TEST(WriterProxyTest, FragmentRecordsTakeAnyOrderAndRepeats) {
  WriterProxy proxy = make_proxy();
  constexpr std::uint32_t kTotal = 2000;
  std::vector<std::uint32_t> order;
  for (std::uint32_t n = kTotal; n >= 1; --n) {
    if (n % 3 != 0) order.push_back(n);
  }
  std::mt19937 shuffle(7);
  std::shuffle(order.begin(), order.end(), shuffle);
  for (const std::uint32_t n : order) {
    const std::uint32_t batch[] = {n};
    proxy.record_received_fragments(sn(4), kTotal, batch);
    proxy.record_received_fragments(sn(4), kTotal, batch);
  }
  const std::uint32_t beyond[] = {kTotal + 1, kTotal + 64};
  proxy.record_received_fragments(sn(4), kTotal, beyond);

  std::vector<std::uint32_t> expected;
  for (std::uint32_t n = 3; n <= kTotal; n += 3) expected.push_back(n);
  EXPECT_EQ(proxy.missing_fragments(sn(4)), expected);
  EXPECT_EQ(proxy.incomplete_fragmented(sn(1), sn(9)), (std::vector<types::SequenceNumber>{sn(4)}));
  // Asked for by fragment, the sample is not asked for again whole.
  const std::vector<types::SequenceNumber> whole = proxy.missing_changes(sn(1), sn(9));
  EXPECT_EQ(std::ranges::count(whole, sn(4)), 0);

  proxy.reset_fragments(sn(4));
  EXPECT_EQ(proxy.missing_fragments(sn(4)).size(), kTotal);
  const std::uint32_t all[] = {1, 2, 3};
  proxy.record_received_fragments(sn(5), 3, all);
  proxy.complete_fragments(sn(5));
  EXPECT_TRUE(proxy.missing_fragments(sn(5)).empty());
  EXPECT_EQ(proxy.changes_from_writer().at(sn(5)).fragments.complete, true);
}

// A HEARTBEAT that raises the expected number leaves no held change below it that could be
// released later and push the expected number off the real next change.
TEST(WriterProxyTest, HeartbeatRaisingExpectedDiscardsHeldChangesBelowIt) {
  WriterProxy proxy = make_proxy();
  proxy.update_from_heartbeat(sn(1), sn(9));
  EXPECT_TRUE(proxy.receive_change(change(3)).empty());
  EXPECT_TRUE(proxy.receive_change(change(8)).empty());
  proxy.update_from_heartbeat(sn(5), sn(9));
  EXPECT_TRUE(proxy.take_deliverable_changes().empty());
  EXPECT_EQ(numbers(proxy.received_changes()), (std::vector<std::int64_t>{8}));
  EXPECT_EQ(proxy.expected_sn(), sn(5));
  // 5 is the next real change and is not taken for a duplicate.
  EXPECT_EQ(numbers(proxy.receive_change(change(5))), (std::vector<std::int64_t>{5}));
  EXPECT_EQ(proxy.expected_sn(), sn(6));
  EXPECT_EQ(numbers(proxy.receive_change(change(6))), (std::vector<std::int64_t>{6}));
  EXPECT_EQ(numbers(proxy.receive_change(change(7))), (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(proxy.expected_sn(), sn(9));
}

TEST(WriterProxyTest, GapsMoveThePastIrrelevantNumbers) {
  struct Case {
    const char* name;
    std::vector<std::int64_t> received_before;  // after HB(1, 10)
    messages::submessages::Gap gap;
    std::vector<std::int64_t> released;
    std::int64_t expected_after;
    std::vector<std::int64_t> then_receive;  // the remaining numbers, delivered in order
    std::vector<std::int64_t> then_released;
  };
  const Case cases[] = {
      {"range at the start", {4}, gap_of(1, 4), {4}, 5, {5}, {5}},
      {"members only", {3}, gap_of(1, 1, {0, 1}), {3}, 4, {4}, {4}},
      // 1 and 2 are still coming: the GAP past them must not skip them.
      {"range beyond a hole", {6}, gap_of(3, 6), {}, 1, {2, 1}, {1, 2, 6}},
      // A GAP naming a held number: the writer says it does not count.
      {"held change gapped", {2, 3}, gap_of(1, 3), {3}, 4, {4}, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriterProxy proxy = make_proxy();
    proxy.update_from_heartbeat(sn(1), sn(10));
    for (std::int64_t n : c.received_before) ASSERT_TRUE(proxy.receive_change(change(n)).empty());
    EXPECT_EQ(numbers(proxy.apply_gap(c.gap.gap_start, c.gap.gap_list)), c.released);
    EXPECT_EQ(proxy.expected_sn(), sn(c.expected_after));
    std::vector<std::int64_t> later;
    for (std::int64_t n : c.then_receive) {
      for (const auto& released : proxy.receive_change(change(n))) {
        later.push_back(released.sequence_number.value());
      }
    }
    EXPECT_EQ(later, c.then_released);
  }
}

// Ranges from the wire reach 2^40 and more: the proxy must finish at once and keep little.
TEST(WriterProxyTest, HugeRangesStayBounded) {
  const std::int64_t huge = std::int64_t{1} << 40;
  WriterProxy proxy = make_proxy();
  HeartbeatOutcome outcome = proxy.update_from_heartbeat(sn(1), sn(huge));
  EXPECT_EQ(outcome.base, sn(1));
  EXPECT_EQ(outcome.missing.size(), 256u);
  EXPECT_EQ(outcome.missing.back(), sn(256));
  EXPECT_LE(proxy.changes_from_writer().size(), 256u);
  EXPECT_EQ(proxy.missing_changes(sn(1), sn(huge)).size(), 256u);

  // A GAP over almost all of it folds into the floor.
  proxy.apply_gap(sn(1), test_support::gap(1, huge).gap_list);
  EXPECT_EQ(proxy.expected_sn(), sn(huge));
  EXPECT_EQ(proxy.lowest_unreceived(), sn(huge));
  EXPECT_LE(proxy.changes_from_writer().size(), 1u);
  EXPECT_EQ(numbers(proxy.receive_change(change(huge))), (std::vector<std::int64_t>{huge}));

  // A GAP far beyond a hole records nothing out of the window.
  WriterProxy holed = make_proxy();
  holed.update_from_heartbeat(sn(1), sn(3));
  holed.apply_gap(sn(10), test_support::gap(10, huge).gap_list);
  EXPECT_LE(holed.changes_from_writer().size(), 256u);
  EXPECT_EQ(holed.expected_sn(), sn(1));

  // Losses across a huge jump are bounded by what was tracked.
  HeartbeatOutcome jump = proxy.update_from_heartbeat(sn(huge * 4), sn(huge * 8));
  EXPECT_EQ(jump.base, sn(huge * 4));
  EXPECT_EQ(jump.missing.size(), 256u);
}

TEST(WriterProxyTest, HeldChangesAreBoundedAndRepaired) {
  WriterProxy proxy = make_proxy();
  proxy.set_held_limit(3);
  proxy.update_from_heartbeat(sn(1), sn(20));
  for (std::int64_t n : {5, 6, 7}) ASSERT_TRUE(proxy.receive_change(change(n)).empty());
  // Full: a higher number is dropped and stays missing.
  EXPECT_TRUE(proxy.receive_change(change(9)).empty());
  EXPECT_EQ(proxy.received_changes().size(), 3u);
  // A lower one pushes out the highest held, which is missing again.
  EXPECT_TRUE(proxy.receive_change(change(3)).empty());
  EXPECT_EQ(numbers(proxy.received_changes()), (std::vector<std::int64_t>{3, 5, 6}));
  const auto missing = numbers(proxy.missing_changes(sn(1), sn(10)));
  EXPECT_EQ(missing, (std::vector<std::int64_t>{1, 2, 4, 7, 8, 9, 10}));
}

}  // namespace
}  // namespace zorvane::rtps::entities::reader

namespace zorvane::rtps::entities::reader {
namespace {

// A writer sends 1..N out of order, with duplicates, HEARTBEATs and GAPs for the numbers it
// dropped, then answers the reader's ACKNACKs until the reader has everything. Whatever the
// order, the reader releases every kept number exactly once and in order, never gets stuck,
// and keeps its bookkeeping bounded.
TEST(WriterProxyTest, RandomTrafficIsReleasedInOrderAndCompletes) {
  constexpr std::int64_t kLast = 600;
  constexpr std::size_t kHeld = 50;
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::set<std::int64_t> gapped;
    for (std::int64_t n = 1; n <= kLast; ++n) {
      if (random() % 10 == 0) gapped.insert(n);
    }
    WriterProxy proxy = make_proxy();
    proxy.set_held_limit(kHeld);
    std::vector<std::int64_t> released;
    auto take = [&](std::vector<history::CacheChange> changes) {
      for (const auto& c : changes) released.push_back(c.sequence_number.value());
    };
    auto check_bounds = [&] {
      ASSERT_LE(proxy.received_changes().size(), kHeld);
      ASSERT_LE(proxy.changes_from_writer().size(),
                kHeld + 2 * static_cast<std::size_t>(WriterProxy::kMissingWindow));
    };

    for (int step = 0; step < 1500; ++step) {
      const std::int64_t n = static_cast<std::int64_t>(random() % kLast) + 1;
      switch (random() % 8) {
        case 0:
          proxy.update_from_heartbeat(sn(1), sn(n));
          take(proxy.take_deliverable_changes());
          break;
        case 1:
          if (gapped.contains(n)) {
            std::int64_t end = n;
            while (gapped.contains(end + 1)) ++end;
            take(proxy.apply_gap(sn(n), gap_of(n, end + 1).gap_list));
          }
          break;
        default:
          if (!gapped.contains(n)) take(proxy.receive_change(change(n)));
          break;
      }
      check_bounds();
    }
    // Repair: each round answers what the ACKNACK to a full HEARTBEAT names.
    for (int round = 0; round < 100 && proxy.lowest_unreceived() <= sn(kLast); ++round) {
      HeartbeatOutcome outcome = proxy.update_from_heartbeat(sn(1), sn(kLast));
      take(proxy.take_deliverable_changes());
      for (const types::SequenceNumber& m : outcome.missing) {
        const std::int64_t v = m.value();
        if (gapped.contains(v)) {
          take(proxy.apply_gap(m, gap_of(v, v + 1).gap_list));
        } else {
          take(proxy.receive_change(change(v)));
        }
        check_bounds();
      }
    }

    std::vector<std::int64_t> kept;
    for (std::int64_t n = 1; n <= kLast; ++n) {
      if (!gapped.contains(n)) kept.push_back(n);
    }
    EXPECT_EQ(released, kept);
    EXPECT_TRUE(proxy.received_changes().empty());
  }
}

// The shortcut a reader takes for the next number with nothing held leaves the proxy exactly
// as the full road does, through heartbeats, gaps, held changes and fragment records.
TEST(WriterProxyTest, InOrderShortcutMatchesTheFullRoad) {
  constexpr std::int64_t kLast = 200;
  const auto same_state = [](const WriterProxy& a, const WriterProxy& b) {
    if (a.expected_sn() != b.expected_sn() || a.lowest_unreceived() != b.lowest_unreceived() ||
        numbers(a.received_changes()) != numbers(b.received_changes()) ||
        a.changes_from_writer().size() != b.changes_from_writer().size()) {
      return false;
    }
    return std::equal(a.changes_from_writer().begin(), a.changes_from_writer().end(),
                      b.changes_from_writer().begin(), [](const auto& x, const auto& y) {
                        return x.first == y.first && x.second.status == y.second.status &&
                               x.second.fragments == y.second.fragments;
                      });
  };
  for (std::uint32_t seed = 1; seed <= 20; ++seed) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    WriterProxy full = make_proxy();
    WriterProxy shortcut = make_proxy();
    std::int64_t next = 1;
    std::size_t shortcuts = 0;
    for (int step = 0; step < 600 && next <= kLast; ++step) {
      // Mostly the next number, sometimes one ahead, repeated or settled by a GAP.
      const std::int64_t n = next + static_cast<std::int64_t>(random() % 8 == 0 ? random() % 4 : 0);
      switch (random() % 10) {
        case 0:
          full.update_from_heartbeat(sn(next), sn(n + 2));
          shortcut.update_from_heartbeat(sn(next), sn(n + 2));
          (void)full.take_deliverable_changes();
          (void)shortcut.take_deliverable_changes();
          break;
        case 1: {
          const auto gap = gap_of(n + 1, n + 2);
          (void)full.apply_gap(gap.gap_start, gap.gap_list);
          (void)shortcut.apply_gap(gap.gap_start, gap.gap_list);
          break;
        }
        case 2: {
          const std::uint32_t fragments[] = {1};
          full.record_received_fragments(sn(n), 2, fragments);
          shortcut.record_received_fragments(sn(n), 2, fragments);
          break;
        }
        default: {
          const auto released = full.receive_change(change(n));
          FragmentBookkeeping fragments;
          if (shortcut.receive_in_order(sn(n), fragments)) {
            ++shortcuts;
            ASSERT_EQ(numbers(released), std::vector<std::int64_t>{n});
          } else {
            ASSERT_EQ(numbers(shortcut.receive_change(change(n))), numbers(released));
          }
          break;
        }
      }
      ASSERT_TRUE(same_state(full, shortcut)) << "step " << step;
      next = std::max(next, full.expected_sn().value());
    }
    EXPECT_GT(shortcuts, 20u);
  }
}

}  // namespace
}  // namespace zorvane::rtps::entities::reader
