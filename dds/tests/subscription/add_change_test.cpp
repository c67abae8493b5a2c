// Adding received changes through the reader cache: refusals as outcomes, the writers of each
// instance and exclusive ownership, the instance states asked of the reader, and the
// reclaiming of instances nothing is left of.

#include <gtest/gtest.h>

#include "dcps/subscription/data_reader_history.hpp"
#include "subscription/reader_history_driver.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace test_support;
using infrastructure::qos::OwnershipQosPolicyKind;
using State = FakeOwner::StateCall;

constexpr auto kAlive = InstanceStateKind::ALIVE_INSTANCE_STATE;
constexpr auto kDisposed = InstanceStateKind::NOT_ALIVE_DISPOSED_INSTANCE_STATE;
constexpr auto kNoWriters = InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE;

DataReaderHistoryAttributes exclusive(std::int32_t depth = 5) {
  auto attrs = keep(depth);
  attrs.ownership = OwnershipQosPolicyKind::Exclusive;
  return attrs;
}

std::vector<types::Guid> writers_of(Driver& driver, std::uint8_t instance) {
  return driver.with_history([&](DataReaderHistory& h) {
    std::vector<types::Guid> result;
    if (const InstanceRecord* record = h.instance(handle(instance))) {
      for (const auto& w : record->writers.entries()) result.push_back(w.guid);
    }
    return result;
  });
}

// A coherent set of five released together, the second refused by the content filter: the
// refusal drops that change alone and the rest of the set is stored.
TEST(AddChange, ARefusalInABatchDropsOnlyThatChange) {
  Driver driver(keep(10));
  driver.owner->coherent_access = true;
  driver.owner->filter = [](const CacheChange& c) { return c.sequence_number.value() != 2; };
  driver.with_history([](DataReaderHistory& h) { h.install_content_filter(); });
  for (std::int64_t sn = 1; sn <= 5; ++sn) {
    EXPECT_TRUE(driver.feed({.sn = sn, .coherent_set = 1}).empty());
  }
  const auto released = driver.feed({.sn = 6, .empty_payload = true});
  EXPECT_EQ(Driver::numbers(released), (std::vector<std::int64_t>{1, 3, 4, 5}));
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{1, 3, 4, 5}));
  EXPECT_TRUE(driver.cached().empty());
}

// A filtered change is not recorded at all: its writer does not enter the instance.
TEST(AddChange, AFilteredChangeLeavesNoTrace) {
  Driver driver(keep(1));
  driver.owner->filter = [](const CacheChange&) { return false; };
  driver.with_history([](DataReaderHistory& h) { h.install_content_filter(); });
  EXPECT_TRUE(driver.feed({.sn = 1}).empty());
  EXPECT_TRUE(driver.cached().empty());
  EXPECT_TRUE(driver.owner->state_calls.empty());
  EXPECT_EQ(driver.with_history([](DataReaderHistory& h) { return h.instance_count(); }), 0u);
}

// Refused by the limits: the writer, the instance's state and the counts stay as they were.
TEST(AddChange, ARejectedChangeLeavesWritersStatesAndCountsUntouched) {
  auto attrs = keep(0);
  attrs.resource_limits = {-1, -1, 1};
  Driver driver(attrs);
  driver.feed({.sn = 1, .writer = 1});
  const auto calls_before = driver.owner->state_calls;
  EXPECT_TRUE(driver.feed({.sn = 1, .writer = 2, .kind = ChangeKind::NotAliveDisposed}).empty());
  EXPECT_TRUE(
      driver.feed({.sn = 2, .writer = 1, .kind = ChangeKind::NotAliveUnregistered}).empty());
  EXPECT_EQ(writers_of(driver, 1), std::vector{writer(1)});
  EXPECT_EQ(driver.owner->state_calls, calls_before);
  EXPECT_EQ(driver.owner->states.at(handle(1)), kAlive);
  EXPECT_EQ(driver.stored(), std::vector<std::int64_t>{1});
}

// A change stored already is refused, so the application never sees one sample twice; an
// older number not stored is taken. Numbers on both sides of a 32-bit boundary are told apart
// by their whole value: the older one, whose low word is the larger, is still a duplicate the
// second time.
TEST(AddChange, AChangeStoredAlreadyIsRefused) {
  constexpr std::int64_t kAbove = (std::int64_t{1} << 32) + 1;
  constexpr std::int64_t kBelow = 0xffffffff;
  Driver driver(keep(0));
  driver.feed({.sn = 5, .writer = 1});
  driver.feed({.sn = 5, .writer = 2});
  EXPECT_TRUE(driver.feed({.sn = 5, .writer = 1}).empty());
  EXPECT_EQ(driver.feed({.sn = 3, .writer = 1}).size(), 1u);
  EXPECT_TRUE(driver.feed({.sn = 3, .writer = 1}).empty());
  EXPECT_EQ(driver.feed({.sn = kAbove, .writer = 1}).size(), 1u);
  EXPECT_EQ(driver.feed({.sn = kBelow, .writer = 1}).size(), 1u);
  EXPECT_TRUE(driver.feed({.sn = kBelow, .writer = 1}).empty());
  EXPECT_TRUE(driver.feed({.sn = kAbove, .writer = 1}).empty());
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{5, 5, 3, kAbove, kBelow}));
  EXPECT_TRUE(driver.cached().empty());
}

// A failing state machine refuses the change with its error, before anything is recorded.
TEST(AddChange, AnInstanceStateFailureIsTheError) {
  Driver driver(keep(1));
  driver.owner->state_failure =
      infrastructure::DdsError(infrastructure::DdsError::Kind::AlreadyDeleted);
  auto added = driver.cache->lock()->add_change(make_change({.sn = 1}), true);
  ASSERT_FALSE(added.has_value());
  EXPECT_TRUE(driver.cached().empty());
  EXPECT_TRUE(writers_of(driver, 1).empty());
}

TEST(AddChange, WithoutItsReaderTheHistoryAnswersDropped) {
  Driver driver(keep(1));
  driver.with_history([](DataReaderHistory& h) {
    h.set_owner({});
    auto change = make_change({.sn = 1});
    EXPECT_EQ(h.stamp_received_change(change).error().message(), "DataReader has been dropped");
    auto added = h.add_change(stamped({.sn = 1}), true);
    EXPECT_EQ(added.error().message(), "DataReader has been dropped");
  });
}

TEST(AddChange, StampingAsksTheReaderForAMissingHandle) {
  Driver driver(keep(1));
  auto change = make_change({.sn = 1, .instance = 7});
  change.instance_handle = {};
  driver.with_history(
      [&](DataReaderHistory& h) { ASSERT_TRUE(h.stamp_received_change(change).has_value()); });
  EXPECT_EQ(change.instance_handle, handle(7));
  EXPECT_TRUE(change.reception_timestamp.has_value());

  // A key that cannot be hashed: the reader's error, and the change as it was.
  driver.owner->handle_failure = infrastructure::DdsError::error("no key");
  auto unkeyed = make_change({.sn = 2});
  unkeyed.instance_handle = {};
  driver.with_history([&](DataReaderHistory& h) {
    EXPECT_EQ(h.stamp_received_change(unkeyed).error().message(), "no key");
  });
  EXPECT_FALSE(unkeyed.instance_handle.is_defined);
  EXPECT_FALSE(unkeyed.reception_timestamp.has_value());
}

// Exclusive ownership, writer by writer: the strongest wins, a tie goes to the lower GUID, a
// non-owner's unregistration is taken, and once the owner misses its deadline the next writer
// is taken until the owner writes again.
TEST(Ownership, TheStrongestWriterOwnsTheInstance) {
  struct Step {
    std::uint8_t writer;
    std::int32_t strength;
    ChangeKind kind;
    bool stored;
  };
  const Step steps[] = {
      {2, 5, ChangeKind::Alive, true},              // first writer owns
      {1, 10, ChangeKind::Alive, true},             // stronger: takes over with its first change
      {2, 5, ChangeKind::Alive, false},             // weaker: refused
      {2, 5, ChangeKind::NotAliveDisposed, false},  // non-owner's dispose: refused
      {3, 10, ChangeKind::Alive, false},            // tie, higher GUID: refused
      {3, 10, ChangeKind::NotAliveUnregistered, true},  // non-owner's unregistration: taken
      {1, 0, ChangeKind::Alive, true},                  // the owner keeps its first strength
  };
  Driver driver(exclusive(20));
  std::int64_t sn = 0;
  for (const Step& step : steps) {
    ++sn;
    const auto accepted = driver.feed(
        {.sn = sn, .writer = step.writer, .kind = step.kind, .strength = step.strength});
    EXPECT_EQ(accepted.size(), step.stored ? 1u : 0u) << "step " << sn;
  }
  EXPECT_EQ(writers_of(driver, 1), (std::vector{writer(1), writer(2)}));
}

TEST(Ownership, AfterAMissedDeadlineTheNextWriterIsTakenUntilTheOwnerWritesAgain) {
  Driver driver(exclusive(20));
  driver.feed({.sn = 1, .writer = 1, .strength = 10});
  driver.feed({.sn = 1, .writer = 2, .strength = 5});
  EXPECT_TRUE(driver.feed({.sn = 2, .writer = 2, .strength = 5}).empty());
  driver.with_history(
      [](DataReaderHistory& h) { ASSERT_TRUE(h.release_instance_owner(handle(1)).has_value()); });
  EXPECT_EQ(driver.feed({.sn = 3, .writer = 2, .strength = 5}).size(), 1u);
  EXPECT_EQ(driver.feed({.sn = 2, .writer = 1, .strength = 10}).size(), 1u);
  EXPECT_TRUE(driver.feed({.sn = 4, .writer = 2, .strength = 5}).empty());
  // Releasing is for exclusive ownership only.
  Driver shared(keep(5));
  shared.feed({.sn = 1, .writer = 1});
  shared.with_history(
      [](DataReaderHistory& h) { ASSERT_TRUE(h.release_instance_owner(handle(1)).has_value()); });
  EXPECT_EQ(writers_of(shared, 1), std::vector{writer(1)});
}

// The instance states asked of the reader, and when an instance moves to NOT_ALIVE_NO_WRITERS.
TEST(InstanceWriters, StatesFollowWritesDisposalsAndWritersLeaving) {
  Driver driver(keep(5));
  driver.feed({.sn = 1, .instance = 1, .writer = 1});
  driver.feed({.sn = 1, .instance = 1, .writer = 2});
  driver.feed({.sn = 2, .instance = 2, .writer = 1});
  driver.feed({.sn = 3, .instance = 3, .writer = 1, .kind = ChangeKind::NotAliveDisposed});
  // One of two writers unregisters: no state change.
  driver.feed({.sn = 4, .instance = 1, .writer = 1, .kind = ChangeKind::NotAliveUnregistered});
  // The last writer unregisters: NO_WRITERS, without a notification.
  driver.feed({.sn = 5, .instance = 2, .writer = 1, .kind = ChangeKind::NotAliveUnregistered});
  const std::vector<State> expected = {
      {handle(1), kAlive, true},    {handle(1), kAlive, true},      {handle(2), kAlive, true},
      {handle(3), kDisposed, true}, {handle(2), kNoWriters, false},
  };
  EXPECT_EQ(driver.owner->state_calls, expected);
  EXPECT_EQ(driver.owner->states.at(handle(2)), kNoWriters);
  EXPECT_TRUE(driver.owner->pending.empty());
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{1, 1, 4, 2, 5, 3}));
}

// The record's liveness follows every change of a writer it knows already, as it does a new
// writer's: a dispose clears it, the next write sets it again, and an unregistration of one of
// two writers leaves it as it was.
TEST(InstanceWriters, AKnownWritersChangesKeepTheLivenessCurrent) {
  struct Step {
    std::uint8_t writer;
    ChangeKind kind;
    bool alive;
  };
  const Step steps[] = {
      {1, ChangeKind::Alive, true},
      {1, ChangeKind::Alive, true},
      {1, ChangeKind::NotAliveDisposed, false},
      {1, ChangeKind::NotAliveDisposed, false},
      {1, ChangeKind::Alive, true},
      {2, ChangeKind::Alive, true},
      {2, ChangeKind::NotAliveUnregistered, true},
      {1, ChangeKind::NotAliveDisposed, false},
      {1, ChangeKind::NotAliveUnregistered, false},
  };
  Driver driver(keep(20));
  std::int64_t sn = 0;
  for (const Step& step : steps) {
    driver.feed({.sn = ++sn, .instance = 1, .writer = step.writer, .kind = step.kind});
    driver.with_history([&](DataReaderHistory& h) {
      const InstanceRecord* record = h.instance(handle(1));
      ASSERT_NE(record, nullptr) << "after change " << sn;
      EXPECT_EQ(record->alive, step.alive) << "after change " << sn;
    });
  }
  EXPECT_EQ(driver.stored().size(), std::size(steps));
}

// Loss of liveliness: only the instances the writer wrote alone move, and they are marked
// for notification; an instance it never wrote, left without writers, is not touched.
TEST(InstanceWriters, LivelinessLossMovesOnlyInstancesTheWriterWroteAlone) {
  Driver driver(exclusive(5));
  driver.feed({.sn = 1, .instance = 1, .writer = 1});
  driver.feed({.sn = 1, .instance = 2, .writer = 1});
  driver.feed({.sn = 1, .instance = 2, .writer = 2});
  driver.feed({.sn = 2, .instance = 3, .writer = 2});
  driver.with_history([](DataReaderHistory& h) {
    ASSERT_TRUE(h.release_instance_owner(handle(3)).has_value());  // 3 has no writer now
  });
  driver.owner->state_calls.clear();
  auto changed = driver.with_history([](DataReaderHistory& h) {
    return h.remove_writer_from_instances(writer(1), std::nullopt, true, true);
  });
  ASSERT_TRUE(changed.has_value());
  EXPECT_TRUE(*changed);
  EXPECT_EQ(driver.owner->state_calls, (std::vector<State>{{handle(1), kNoWriters, false}}));
  EXPECT_EQ(driver.owner->pending, std::set{handle(1)});
  EXPECT_EQ(writers_of(driver, 2), std::vector{writer(2)});
  // Again: nothing is left to change.
  changed = driver.with_history([](DataReaderHistory& h) {
    return h.remove_writer_from_instances(writer(1), std::nullopt, true, true);
  });
  EXPECT_FALSE(*changed);
}

// A disposed instance without changes whose last writer goes has nothing left to report: it
// goes at once, while one that moves to NO_WRITERS waits for its notification.
TEST(InstanceWriters, LivelinessLossReclaimsWhatHasNothingToReport) {
  Driver driver(keep(5));
  driver.feed({.sn = 1, .instance = 1, .writer = 1, .kind = ChangeKind::NotAliveDisposed});
  driver.feed({.sn = 2, .instance = 2, .writer = 1});
  driver.with_history([](DataReaderHistory& h) {
    for (const auto& c : h.all_changes()) h.remove_change(*c);
    ASSERT_TRUE(h.remove_writer_from_instances(writer(1), std::nullopt, true, true).has_value());
    EXPECT_FALSE(h.contains_instance(handle(1)));
    EXPECT_TRUE(h.contains_instance(handle(2)));
    EXPECT_TRUE(h.release_idle_instance(handle(2)));
    EXPECT_EQ(h.instance_count(), 0u);
  });
  EXPECT_EQ(driver.owner->removed_infos, (std::vector{handle(1), handle(2)}));
}

// An instance not alive, without changes and without writers goes with all its records, so
// ever-new keys that are written, unregistered and taken leave nothing behind.
TEST(InstanceWriters, InstancesNothingIsLeftOfAreReclaimed) {
  Driver driver(keep(1));
  for (std::uint8_t key = 1; key <= 50; ++key) {
    driver.feed({.sn = key * 2, .instance = key});
    driver.feed({.sn = key * 2 + 1, .instance = key, .kind = ChangeKind::NotAliveUnregistered});
    driver.with_history([](DataReaderHistory& h) {
      for (const auto& c : h.all_changes()) h.remove_change(*c);
    });
  }
  driver.with_history([](DataReaderHistory& h) { EXPECT_EQ(h.instance_count(), 0u); });
  EXPECT_TRUE(driver.owner->states.empty());
  EXPECT_EQ(driver.owner->removed_infos.size(), 50u);

  // Still alive, or still written: kept.
  driver.feed({.sn = 200, .instance = 1, .writer = 1});
  driver.feed({.sn = 201, .instance = 2, .writer = 1, .kind = ChangeKind::NotAliveDisposed});
  driver.with_history([](DataReaderHistory& h) {
    for (const auto& c : h.all_changes()) h.remove_change(*c);
    EXPECT_EQ(h.instance_count(), 2u);
    EXPECT_FALSE(h.release_idle_instance(handle(2)));
  });
}

}  // namespace
}  // namespace zorvane::dcps::subscription
