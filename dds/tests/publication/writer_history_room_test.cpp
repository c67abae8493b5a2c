// Which change makes room in a full writer history, or whether the write waits, with the
// history numbered in order (the shortcuts) and out of order (concurrent writes, a tracked
// lifespan), and the list that keeps that order known.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include "dcps/publication/data_writer_history_list.hpp"
#include "publication/history_test_support.hpp"

namespace zorvane::dcps::publication::testing {
namespace {

using infrastructure::DdsError;
using Kind = qos::ReliabilityQosPolicyKind;
using History = qos::HistoryQosPolicyKind;

// One write of a case. Keyless cases use instance 0 throughout.
struct Write {
  std::uint8_t instance;
  std::uint32_t stamp = 0;  // seconds; 0 for none
};

// One full-history scenario: the changes stored first, what is acknowledged, one more write, and
// the expected result. Numbers start at 1 in write order, so `added` gets before.size() + 1.
struct RoomCase {
  const char* name;
  HistoryAttributes attributes;
  bool lifespan;
  std::vector<Write> before;
  // The order the changes of `before` are added in (positions into it), for numbers that
  // reach the history out of order as concurrent writes do; write order when empty.
  std::vector<std::size_t> order;
  // Acknowledges this number and those below it; 0 acknowledges nothing.
  std::uint32_t acked_up_to;
  Write added;
  // What the history holds after the write, in history order; empty when it is refused.
  std::vector<std::uint32_t> held;
};

// Limits are given as total samples, instances and samples per instance, with -1 for no limit.
// {-1, -1, 3} therefore fills up per instance, and {3, -1, -1} as a whole.
HistoryAttributes keep_all(qos::ResourceLimitsQosPolicy limits, bool keyed = true) {
  return attributes(Kind::Reliable, History::keep_all(), limits, keyed);
}

TEST(WriterHistoryRoom, WhichChangeGivesWayOrWhetherTheWriteWaits) {
  // When the whole history is full, the last change of an instance is not given up for a new
  // instance. With instances {1, 2, 3, 2, 3} and a limit of 5, change 1 is alone in its instance
  // and stays, so 2 goes and {1, 3, 4, 5, 6} remain. Under keep-all the change must also be
  // acknowledged, so a lone acknowledged change leaves the write waiting, which shows here as
  // OutOfResources.
  const RoomCase cases[] = {
      {"keep-all instance full, head not acknowledged: refused at once",
       keep_all({-1, -1, 3}),
       false,
       {{1}, {1}, {1}},
       {},
       0,
       {1},
       {}},
      {"keep-all instance full, head acknowledged",
       keep_all({-1, -1, 3}),
       false,
       {{1}, {1}, {1}},
       {},
       1,
       {1},
       {2, 3, 4}},
      {"keep-all instance full, all acknowledged: only the oldest goes",
       keep_all({-1, -1, 3}),
       false,
       {{1}, {1}, {1}},
       {},
       3,
       {1},
       {2, 3, 4}},
      {"keep-all instance full, another instance's change acknowledged: still waits",
       keep_all({-1, -1, 2}),
       false,
       {{2}, {1}, {1}},
       {},
       1,
       {1},
       {}},
      {"keep-all instance full, its oldest acknowledged behind another's",
       keep_all({-1, -1, 2}),
       false,
       {{2}, {1}, {1}},
       {},
       2,
       {1},
       {1, 3, 4}},
      {"keep-all keyless history full, head acknowledged",
       keep_all({3, -1, -1}, false),
       false,
       {{0}, {0}, {0}},
       {},
       1,
       {0},
       {2, 3, 4}},
      {"keep-all keyless history full, head not acknowledged",
       keep_all({3, -1, -1}, false),
       false,
       {{0}, {0}, {0}},
       {},
       0,
       {0},
       {}},
      {"keep-all history full, the new instance's write takes an acknowledged change",
       keep_all({4, -1, -1}),
       false,
       {{1}, {2}, {1}, {2}},
       {},
       1,
       {3},
       {2, 3, 4, 5}},
      {"keep-all history full, nothing acknowledged: waits",
       keep_all({4, -1, -1}),
       false,
       {{1}, {2}, {1}, {2}},
       {},
       0,
       {3},
       {}},
      {"keep-all history full, only a lone change acknowledged: waits",
       keep_all({3, -1, -1}),
       false,
       {{1}, {2}, {2}},
       {},
       1,
       {3},
       {}},
      // Numbered out of order: 2 is stored before 1.
      {"keep-all instance out of order, the acknowledged one found behind the head",
       keep_all({-1, -1, 2}),
       false,
       {{1}, {1}},
       {1, 0},
       1,
       {1},
       {2, 3}},
      {"keep-all keyless out of order, the acknowledged one found behind the head",
       keep_all({2, -1, -1}, false),
       false,
       {{0}, {0}},
       {1, 0},
       1,
       {0},
       {2, 3}},
      {"keep-all instance out of order, nothing acknowledged",
       keep_all({-1, -1, 2}),
       false,
       {{1}, {1}},
       {1, 0},
       0,
       {1},
       {}},
      // A tracked lifespan orders by stamp: [2, 3, 1].
      {"keep-all, stamp order, the first acknowledged in history order goes",
       keep_all({3, -1, -1}, false),
       true,
       {{0, 30}, {0, 10}, {0, 20}},
       {},
       2,
       {0, 40},
       {3, 1, 4}},
      {"keep-all, stamp order, the lowest number acknowledged behind two",
       keep_all({3, -1, -1}, false),
       true,
       {{0, 30}, {0, 10}, {0, 20}},
       {},
       1,
       {0, 40},
       {2, 3, 4}},
      {"keep-last depth per instance, in order",
       attributes(Kind::Reliable, History::keep_last(2)),
       false,
       {{1}, {2}, {1}, {2}},
       {},
       0,
       {1},
       {2, 3, 4, 5}},
      {"keep-last depth per instance, out of order: the lowest number goes",
       attributes(Kind::Reliable, History::keep_last(2)),
       false,
       {{1}, {1}},
       {1, 0},
       0,
       {1},
       {2, 3}},
      {"keep-last full history, several instances: the lowest number of one with two",
       attributes(Kind::Reliable, History::keep_last(3), {5, -1, 3}),
       false,
       {{1}, {2}, {3}, {2}, {3}},
       {},
       0,
       {4},
       {1, 3, 4, 5, 6}},
      {"keep-last full history, reliable, out of order",
       attributes(Kind::Reliable, History::keep_last(3), {3, -1, 3}),
       false,
       {{1}, {2}, {2}},
       {0, 2, 1},
       0,
       {3},
       {1, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    HistoryScene scene(c.attributes);
    // Set before any change is added, since it decides where each one is stored. Stamps 30, 10, 20
    // put the numbers in the order [2, 3, 1].
    if (c.lifespan) scene.writer->lifespan = infrastructure::Duration{1000, 0};
    // All changes are made before any is added: making them fixes their numbers, adding them fixes
    // their place. An order of {1, 0} thus stores number 2 ahead of number 1.
    std::vector<SharedCacheChange> made;
    for (const Write& w : c.before) {
      made.push_back(scene.change(w.instance, w.stamp ? std::optional(w.stamp) : std::nullopt));
    }
    std::vector<std::size_t> order = c.order;
    if (order.empty()) {
      for (std::size_t i = 0; i < made.size(); ++i) order.push_back(i);
    }
    for (const std::size_t i : order) ASSERT_TRUE(add_change(*scene.cell, made[i]));
    // Acknowledged only once the history is filled, so that the write under test is the one that
    // has to find room.
    scene.side->acknowledge({0, c.acked_up_to});
    // Kept to show that a refused write leaves both the contents and their order as they were.
    const auto before = scene.held();
    const auto added =
        scene.add(c.added.instance, c.added.stamp ? std::optional(c.added.stamp) : std::nullopt);
    if (c.held.empty()) {
      ASSERT_FALSE(added);
      EXPECT_EQ(added.error().kind(), DdsError::Kind::OutOfResources);
      EXPECT_EQ(scene.held(), before) << "a refused write removes nothing";
      // Nothing may have been withdrawn on the side either, not just in the history.
      EXPECT_TRUE(scene.side->pulled_numbers().empty());
    } else {
      ASSERT_TRUE(added) << added.error().message();
      // Compares positions as well as numbers: {3, 1, 4} in a stamp-ordered case is not the same
      // as {1, 3, 4}.
      EXPECT_EQ(scene.held(), c.held);
    }
  }
}

// The acknowledged prefix leaves as one batch whichever way the history is ordered, and each
// instance keeps exactly what it still holds: a later full-instance write still finds its own.
TEST(WriterHistoryRoom, AcknowledgedChangesLeaveInOrderAndOutOfOrder) {
  for (const bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "out of order" : "in order");
    HistoryScene scene(keep_all({-1, -1, 3}));
    std::vector<SharedCacheChange> made;
    // Instance 1 gets numbers 1, 3 and 5, which is exactly its limit of three; instance 2 gets 2
    // and 4.
    for (const std::uint8_t n : {1, 2, 1, 2, 1}) made.push_back(scene.change(n));
    // The changes are then added as 3, 2, 1, 4, 5. The numbers up to 3 still form the front of the
    // history, but no longer rise.
    if (reversed) std::swap(made[0], made[2]);
    for (auto& change : made) ASSERT_TRUE(add_change(*scene.cell, change));
    ASSERT_TRUE(scene.cell->lock()->remove_changes_up_to({0, 3}));
    EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{4, 5}));
    auto pulled = scene.side->pulled_numbers();
    // Sorted because the reversed history holds these three as 3, 2, 1; the check is about which
    // changes leave, not their sequence.
    std::ranges::sort(pulled);
    EXPECT_EQ(pulled, (std::vector<SequenceNumber>{{0, 1}, {0, 2}, {0, 3}}));
    // Instance 1 holds one change (5): two more fit before it waits.
    ASSERT_TRUE(scene.add(1));
    ASSERT_TRUE(scene.add(1));
    // The refused write still uses up number 8, which is why the next one is stored as 9.
    EXPECT_EQ(scene.add(1).error().kind(), DdsError::Kind::OutOfResources);
    scene.side->acknowledge({0, 5});
    ASSERT_TRUE(scene.add(1));
    // Change 4 is acknowledged too but belongs to instance 2, so it stays. Only 5, the oldest of
    // the full instance 1, makes room.
    EXPECT_EQ(scene.held(), (std::vector<std::uint32_t>{4, 6, 7, 9}));
  }
}

struct Plain {
  std::uint32_t n;
};
// Tells the list how to read an element's sequence number. The high part is fixed at 0, so the
// order depends on `n` alone.
struct PlainNumber {
  static types::SequenceNumber of(const Plain& p) { return {0, p.n}; }
};

// Random inserts and takes against a plain vector: the same elements in the same order, and
// the order flag true exactly when the numbers rise.
TEST(WriterHistoryRoom, TheListKnowsWhetherItIsInOrder) {
  // A fixed seed lets a failure be repeated. The generator runs on across rounds, so each round
  // gets different steps.
  std::mt19937 random(52);
  for (int round = 0; round < 20; ++round) {
    HistoryList<Plain, PlainNumber> list;
    std::vector<std::uint32_t> model;
    for (int step = 0; step < 400; ++step) {
      // The upper bound is included: pick(10) has eleven outcomes, and pick(model.size()) may name
      // the position past the end.
      const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n)(random);
      };
      const std::size_t what = pick(10);
      // An empty model forces an insert, which also keeps model.size() - 1 in the take branch from
      // wrapping around.
      if (what < 4 || model.empty()) {
        // Mostly rising numbers, as a writer's are, sometimes one out of place.
        const std::uint32_t n = pick(7) == 0 ? static_cast<std::uint32_t>(pick(1000))
                                             : 1000 + static_cast<std::uint32_t>(step);
        const std::size_t at = pick(5) == 0 ? pick(model.size()) : model.size();
        list.insert(at, Plain{n});
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), n);
      } else if (what < 8) {
        // Three times in four the head is taken; otherwise any position, which can remove the one
        // element that was out of place.
        const std::size_t at = pick(3) == 0 ? pick(model.size() - 1) : 0;
        EXPECT_EQ(list.take(at).n, model[at]);
        model.erase(model.begin() + static_cast<std::ptrdiff_t>(at));
      } else if (what == 8) {
        // Inserted numbers reach at most 1399, so the bound can fall anywhere from taking nothing
        // to emptying the list.
        const std::uint32_t below = static_cast<std::uint32_t>(pick(1400));
        std::vector<std::uint32_t> out;
        // Stops at the first element that fails the test, even if smaller ones follow: with [1005,
        // 12, 1010] and a bound of 1000 nothing is taken.
        list.take_front_while([&](const Plain& p) { return p.n < below; },
                              [&](Plain p) { out.push_back(p.n); });
        const auto kept = std::ranges::find_if(model, [&](std::uint32_t n) { return n >= below; });
        EXPECT_EQ(out, std::vector<std::uint32_t>(model.begin(), kept));
        model.erase(model.begin(), kept);
      } else {
        const std::uint32_t below = static_cast<std::uint32_t>(pick(1400));
        std::vector<std::uint32_t> out;
        // Looks past elements that stay: with [1005, 12, 1010] and a bound of 1000 it takes 12.
        // What is left rises again, so the order flag has to become true once more.
        list.take_if([&](const Plain& p) { return p.n < below; },
                     [&](Plain p) { out.push_back(p.n); });
        std::vector<std::uint32_t> expected;
        // The predicate also records what it removes, giving the expected elements in their list
        // order.
        std::erase_if(model, [&](std::uint32_t n) {
          if (n < below) expected.push_back(n);
          return n < below;
        });
        EXPECT_EQ(out, expected);
      }
      // Checked after every step, and fatal on a mismatch, because later steps use positions from
      // the model to index the list.
      ASSERT_EQ(list.size(), model.size());
      std::vector<std::uint32_t> seen;
      for (const Plain& p : list.view()) seen.push_back(p.n);
      ASSERT_EQ(seen, model);
      // The model is out of order only where a number is greater than its successor, so equal
      // neighbours, which random inserts can produce, count as in order.
      ASSERT_EQ(list.in_order(),
                std::ranges::adjacent_find(model, std::greater<>{}) == model.end());
    }
  }
}

}  // namespace
}  // namespace zorvane::dcps::publication::testing
