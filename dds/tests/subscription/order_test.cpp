// Destination order: where a change goes in its instance, and the listings of read and take,
// instance by instance or merged across instances; removal by writer and number.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <tuple>

#include "dcps/subscription/bucket.hpp"
#include "dcps/subscription/change_order.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "subscription/reader_history_driver.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace test_support;

DataReaderHistoryAttributes by_source() {
  auto attrs = keep(0);
  attrs.destination_order = DestinationOrderQosPolicyKind::BySourceTimestamp;
  return attrs;
}

types::RtpsTime at(std::uint32_t seconds) { return {seconds, 0}; }

TEST(OrderKey, AbsentInvalidFiniteInfiniteThenSequenceNumbers) {
  const auto key = [](std::optional<types::RtpsTime> t, std::int32_t high, std::uint32_t low) {
    return OrderKey::of(t, types::SequenceNumber{high, low});
  };
  const OrderKey ascending[] = {
      key(std::nullopt, 0, 1),           key(std::nullopt, 0, 2),   key(types::TIME_INVALID, -1, 0),
      key(types::TIME_INVALID, 0, 0),    key(at(0), 0, 0x7fffffff), key(at(0), 0, 0x80000000),
      key(types::RtpsTime{0, 1}, -1, 5), key(at(5), 0, 0),          key(types::TIME_INFINITE, 0, 0),
  };
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(ascending[i], ascending[i + 1]) << i;
  }
}

// Source order within an instance: each row stores `before` (timestamp, number) and then the
// incoming change; the instance then lists `after` by number.
TEST(InsertChange, SourceOrderPlacesEachChangeAfterEveryEqualOrSmallerKey) {
  struct Row {
    const char* name;
    std::vector<std::pair<std::optional<types::RtpsTime>, std::int64_t>> changes;
    std::vector<std::int64_t> listed;
  };
  const Row rows[] = {
      {"between", {{at(10), 1}, {at(20), 2}, {at(15), 3}}, {1, 3, 2}},
      {"equal time, lower number first", {{at(5), 5}, {at(5), 3}}, {3, 5}},
      {"equal time, higher number after", {{at(5), 5}, {at(5), 7}}, {5, 7}},
      {"no timestamp first, by number",
       {{at(1), 4}, {std::nullopt, 9}, {std::nullopt, 2}},
       {2, 9, 4}},
      {"invalid after absent, before finite",
       {{at(1), 1}, {types::TIME_INVALID, 2}, {std::nullopt, 3}},
       {3, 2, 1}},
      {"infinite last", {{types::TIME_INFINITE, 1}, {at(9), 2}}, {2, 1}},
  };
  for (const Row& row : rows) {
    Driver driver(by_source());
    for (const auto& [t, sn] : row.changes) driver.feed({.sn = sn, .source_timestamp = t});
    EXPECT_EQ(driver.stored(), row.listed) << row.name;
  }
}

TEST(InsertChange, EqualKeysKeepArrivalOrderAcrossWriters) {
  Driver driver(by_source());
  driver.feed({.sn = 4, .writer = 1, .source_timestamp = at(5)});
  driver.feed({.sn = 4, .writer = 2, .source_timestamp = at(5)});
  driver.feed({.sn = 3, .writer = 3, .source_timestamp = at(5)});
  const auto listed = driver.with_history([](DataReaderHistory& h) { return h.all_changes(); });
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0]->writer_guid, writer(3));
  EXPECT_EQ(listed[1]->writer_guid, writer(1));
  EXPECT_EQ(listed[2]->writer_guid, writer(2));
}

TEST(InsertChange, ReceptionOrderAppends) {
  Driver driver(keep(0));
  driver.feed({.sn = 1, .source_timestamp = at(20)});
  driver.feed({.sn = 2, .source_timestamp = at(10)});
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{1, 2}));
}

// Under source order a full KeepLast instance drops a late change rather than let it push
// out a newer one: a late t=10 never replaces t=20.
TEST(InsertChange, ALateChangeNeverReplacesANewerOne) {
  auto attrs = keep(1);
  attrs.destination_order = DestinationOrderQosPolicyKind::BySourceTimestamp;
  Driver driver(attrs);
  driver.feed({.sn = 2, .source_timestamp = at(20)});
  EXPECT_TRUE(driver.feed({.sn = 1, .source_timestamp = at(10)}).empty());
  EXPECT_EQ(driver.stored(), std::vector<std::int64_t>{2});
  EXPECT_TRUE(driver.cached().empty());
  EXPECT_EQ(driver.feed({.sn = 3, .source_timestamp = at(30)}).size(), 1u);
  EXPECT_EQ(driver.stored(), std::vector<std::int64_t>{3});
  EXPECT_TRUE(driver.cached().empty());
}

TEST(ChangesInDestinationOrder, MergesInstancesByKeyWithTiesToTheFirstInstance) {
  Driver driver(by_source());
  driver.feed({.sn = 1, .instance = 2, .source_timestamp = at(5)});
  driver.feed({.sn = 2, .instance = 1, .source_timestamp = at(3)});
  driver.feed({.sn = 3, .instance = 3, .source_timestamp = at(5)});
  driver.feed({.sn = 3, .instance = 1, .writer = 2, .source_timestamp = at(5)});
  driver.feed({.sn = 9, .instance = 3});
  const auto merged =
      driver.with_history([](DataReaderHistory& h) { return h.changes_in_destination_order(); });
  std::vector<std::pair<std::int64_t, std::uint8_t>> seen;
  for (const auto& c : merged)
    seen.emplace_back(c->sequence_number.value(), c->instance_handle.value[0]);
  const std::vector<std::pair<std::int64_t, std::uint8_t>> expected = {
      {9, 3}, {2, 1}, {1, 2}, {3, 1}, {3, 3}};
  EXPECT_EQ(seen, expected);
}

// Against a plain sort of everything stored, by key and then instance order.
TEST(ChangesInDestinationOrder, EqualsASortOfEveryStoredChange) {
  for (const auto order : {DestinationOrderQosPolicyKind::BySourceTimestamp,
                           DestinationOrderQosPolicyKind::ByReceptionTimestamp}) {
    auto attrs = keep(0);
    attrs.destination_order = order;
    Driver driver(attrs);
    std::mt19937 random(7);
    for (std::int64_t sn = 1; sn <= 400; ++sn) {
      driver.feed({.sn = sn,
                   .instance = static_cast<std::uint8_t>(random() % 40),
                   .writer = static_cast<std::uint8_t>(random() % 3),
                   .source_timestamp = at(static_cast<std::uint32_t>(random() % 50))});
    }
    driver.with_history([&](DataReaderHistory& h) {
      auto expected = h.all_changes();
      std::stable_sort(expected.begin(), expected.end(), [&](const auto& a, const auto& b) {
        return order_key(*a, order) < order_key(*b, order);
      });
      EXPECT_EQ(h.changes_in_destination_order(), expected);
    });
  }
}

TEST(RemoveChange, ByWriterAndNumberKeepingTheRestInOrder) {
  Driver driver(keep(0));
  driver.feed({.sn = 1, .writer = 1});
  driver.feed({.sn = 2, .writer = 1});
  driver.feed({.sn = 2, .writer = 2});
  driver.feed({.sn = 3, .writer = 1});
  driver.feed({.sn = 1, .instance = 2, .writer = 1});
  EXPECT_TRUE(driver.feed({.sn = 2, .writer = 1}).empty());  // stored already
  driver.with_history([](DataReaderHistory& h) {
    h.remove_change(*stamped({.sn = 2, .writer = 1}));
    h.remove_change(*stamped({.sn = 2, .instance = 9, .writer = 2}));  // unknown instance
    EXPECT_EQ(h.sample_count(), 4u);
    EXPECT_EQ(h.instance_change_keys(handle(1)),
              (std::set<ChangeKey>{{writer(1), types::SequenceNumber{0, 1}},
                                   {writer(2), types::SequenceNumber{0, 2}},
                                   {writer(1), types::SequenceNumber{0, 3}}}));
    h.clear_instance_changes(handle(1));
    EXPECT_TRUE(h.contains_instance(handle(1)));
    EXPECT_EQ(h.instance_sample_count(handle(1)), 0u);
    EXPECT_EQ(h.sample_count(), 1u);
    h.remove_change(*stamped({.sn = 1, .instance = 2, .writer = 1}));
    EXPECT_EQ(h.instance_count(), 2u);  // alive instances stay
    EXPECT_TRUE(h.all_changes().empty());
    EXPECT_TRUE(h.changes_in_destination_order().empty());
  });
}

// A take's changes out together against one at a time: a random part of what is stored, in
// a random order as ORDER BY may choose it, over interleaved instances of three writers, with
// disposes and unregistrations so that emptied instances go. Both histories must keep the
// same changes in the same order and drop the same instances.
TEST(RemoveChanges, EqualsRemovingEachInTurn) {
  using Held = std::tuple<std::uint8_t, std::int64_t, std::uint8_t>;
  const auto held = [](DataReaderHistory& h) {
    std::vector<Held> list;
    for (const auto& c : h.all_changes()) {
      list.emplace_back(c->instance_handle.value[0], c->sequence_number.value(),
                        c->writer_guid.prefix[11]);
    }
    return std::tuple{list, Driver::numbers(h.changes_in_destination_order()), h.sample_count(),
                      h.instance_count()};
  };
  for (const auto order : {DestinationOrderQosPolicyKind::BySourceTimestamp,
                           DestinationOrderQosPolicyKind::ByReceptionTimestamp}) {
    auto attrs = keep(0);
    attrs.destination_order = order;
    Driver together(attrs);
    Driver each(attrs);
    std::mt19937 random(5);
    // Numbers per writer, so that one number is held by several writers.
    std::int64_t sn[3] = {};
    std::vector<InstanceHandle> left_to_caller;
    for (int round = 0; round < 60; ++round) {
      for (int i = 0; i < 30; ++i) {
        const auto instance = static_cast<std::uint8_t>(random() % 6);
        // Mostly one writer per instance, so that its unregistration can leave it idle.
        const auto by = static_cast<std::uint8_t>((instance + (random() % 5 == 0)) % 3);
        const auto pick = random() % 7;
        const FedChange fed{.sn = ++sn[by],
                            .instance = instance,
                            .writer = by,
                            .kind = pick == 0   ? ChangeKind::NotAliveDisposed
                                    : pick == 1 ? ChangeKind::NotAliveUnregistered
                                                : ChangeKind::Alive,
                            .source_timestamp = at(static_cast<std::uint32_t>(random() % 50))};
        EXPECT_EQ(together.feed(fed).size(), each.feed(fed).size());
      }
      auto chosen = together.with_history([](DataReaderHistory& h) { return h.all_changes(); });
      if (round % 3 == 1) {
        // In the history's order, leaving some out as masks do.
        std::erase_if(chosen, [&](const SharedCacheChange&) { return random() % 3 == 0; });
      } else {
        std::shuffle(chosen.begin(), chosen.end(), random);
        // Every third take has no limit: what it empties may go.
        if (round % 3 == 0) chosen.resize(random() % (chosen.size() + 1));
      }
      // Every other take leaves the records of the instances it drops to its caller.
      DataReaderHistory::Reclaimed reclaimed;
      together.with_history([&](DataReaderHistory& h) {
        h.remove_changes(chosen, round % 2 ? &reclaimed : nullptr);
      });
      left_to_caller.insert(left_to_caller.end(), reclaimed.begin(), reclaimed.end());
      each.with_history([&](DataReaderHistory& h) {
        for (const auto& c : chosen) h.remove_change(*c);
      });
      ASSERT_EQ(together.with_history(held), each.with_history(held)) << "round " << round;
    }
    // Which instances went, not when within one take, nor who dropped the record.
    auto gone = together.owner->removed_infos;
    gone.insert(gone.end(), left_to_caller.begin(), left_to_caller.end());
    auto gone_each = each.owner->removed_infos;
    EXPECT_FALSE(gone_each.empty());
    std::sort(gone.begin(), gone.end());
    std::sort(gone_each.begin(), gone_each.end());
    EXPECT_EQ(gone, gone_each);
  }
}

}  // namespace
}  // namespace zorvane::dcps::subscription

namespace zorvane::dcps::subscription {
namespace {

// The bucket against a plain vector, under random insertions and removals: removal of the
// first change with a number, at the front, inside or nowhere, and of every change whose
// number is in a set.
TEST(Bucket, KeepsTheOrderOfAPlainListUnderInsertionsAndRemovals) {
  std::mt19937 random(11);
  Bucket bucket;
  std::vector<std::int64_t> model;
  for (int step = 0; step < 4000; ++step) {
    const std::int64_t sn = static_cast<std::int64_t>(random() % 16);
    switch (random() % 6) {
      case 0:
      case 1:
        bucket.push_back(test_support::stamped({.sn = sn}));
        model.push_back(sn);
        break;
      case 2: {
        const std::size_t at = random() % (model.size() + 1);
        bucket.insert(at, test_support::stamped({.sn = sn}));
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), sn);
        break;
      }
      case 3: {
        const std::set<std::int64_t> gone{sn, static_cast<std::int64_t>(random() % 16)};
        std::vector<SharedCacheChange> out;
        const std::size_t count = bucket.remove_all(
            [&](const CacheChange& c) { return gone.contains(c.sequence_number.value()); }, out);
        std::vector<std::int64_t> expected;
        for (const std::int64_t n : model) {
          if (gone.contains(n)) expected.push_back(n);
        }
        std::erase_if(model, [&](std::int64_t n) { return gone.contains(n); });
        EXPECT_EQ(count, expected.size());
        EXPECT_EQ(test_support::Driver::numbers(out), expected);
        break;
      }
      case 4: {
        if (model.empty()) break;
        const std::size_t count = 1 + random() % std::min<std::size_t>(model.size(), 3);
        const auto first = bucket.drop_front(count);
        EXPECT_EQ(first->sequence_number.value(), model.front());
        model.erase(model.begin(), model.begin() + static_cast<std::ptrdiff_t>(count));
        break;
      }
      default: {
        const std::int64_t gone = model.empty() || random() % 2 ? sn : model.front();
        const auto removed = bucket.remove_first(
            [&](const CacheChange& c) { return c.sequence_number.value() == gone; });
        const auto at = std::find(model.begin(), model.end(), gone);
        EXPECT_EQ(removed != nullptr, at != model.end());
        if (at != model.end()) {
          EXPECT_EQ(removed->sequence_number.value(), gone);
          model.erase(at);
        }
        break;
      }
    }
    ASSERT_EQ(bucket.size(), model.size());
    std::vector<std::int64_t> held;
    for (const auto& c : bucket) held.push_back(c->sequence_number.value());
    ASSERT_EQ(held, model) << "step " << step;
  }
  EXPECT_EQ(bucket.take_all().size(), model.size());
  EXPECT_TRUE(bucket.empty());
}

}  // namespace
}  // namespace zorvane::dcps::subscription
