// The time-based filter: the verdicts of its table at given times, its step of adding a change
// (holding back, arming the delivery, and letting a sample through when nothing could deliver
// it later), its entries' end with their instances, and the delivery timer.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/time_filter.hpp"
#include "subscription/reader_history_driver.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace test_support;
using namespace std::chrono_literals;
using Verdict = TimeFilterVerdict::Kind;

constexpr std::uint64_t kSeparation100ms = 100'000'000;

// `ms` milliseconds after a fixed point in time.
types::RtpsTime at_ms(std::int64_t ms) {
  return types::rtps_time_from_nanos(1'000'000'000'000 +
                                     static_cast<std::uint64_t>(ms) * 1'000'000);
}

// One step of a script played on a table: a sample (numbered `sn`) judged, a pending sample
// dropped (a dispose) or taken (the timer fired), at `ms`.
struct FilterStep {
  enum class Op : std::uint8_t { Check, Drop, Take } op;
  std::uint8_t instance;
  std::int64_t ms;
  std::int64_t sn = 0;
  // Check: the verdict (and its delay); Take: the sample taken (0: none).
  Verdict verdict = Verdict::Accept;
  std::chrono::nanoseconds delay{0};
  std::int64_t taken = 0;
  // The instance's entry afterwards: last accepted (ms), pending sample (0: none), scheduled.
  std::int64_t last_ms = 0;
  std::int64_t pending = 0;
  bool scheduled = false;
};

struct FilterScript {
  std::string name;
  std::vector<FilterStep> steps;
};

using Op = FilterStep::Op;

TEST(TimeFilterTable, VerdictsAndEntriesAlongScripts) {
  const FilterScript scripts[] = {
      {"0, 30 and 60 ms: accepted, deferred, then withheld in its place",
       {{Op::Check, 1, 0, 1, Verdict::Accept, 0ns, 0, 0, 0, false},
        {Op::Check, 1, 30, 2, Verdict::Deferred, 70ms, 0, 0, 2, true},
        {Op::Check, 1, 60, 3, Verdict::Withheld, 0ns, 0, 0, 3, true},
        {Op::Take, 1, 100, 0, Verdict::Accept, 0ns, 3, 100, 0, false},
        // Measured from the delivery, not from when the delivered sample came.
        {Op::Check, 1, 150, 4, Verdict::Deferred, 50ms, 0, 100, 4, true}}},
      {"a sample exactly one separation later is accepted",
       {{Op::Check, 1, 0, 1, Verdict::Accept, 0ns, 0, 0, 0, false},
        {Op::Check, 1, 100, 2, Verdict::Accept, 0ns, 0, 100, 0, false},
        {Op::Check, 1, 199, 3, Verdict::Deferred, 1ms, 0, 100, 3, true}}},
      {"a dispose before the timer: it takes nothing and the last acceptance stays",
       {{Op::Check, 1, 0, 1, Verdict::Accept, 0ns, 0, 0, 0, false},
        {Op::Check, 1, 30, 2, Verdict::Deferred, 70ms, 0, 0, 2, true},
        {Op::Drop, 1, 40, 0, Verdict::Accept, 0ns, 0, 0, 0, true},
        // Still scheduled: a sample now waits for the armed timer.
        {Op::Check, 1, 50, 3, Verdict::Withheld, 0ns, 0, 0, 3, true},
        {Op::Drop, 1, 60, 0, Verdict::Accept, 0ns, 0, 0, 0, true},
        {Op::Take, 1, 70, 0, Verdict::Accept, 0ns, 0, 0, 0, false},
        {Op::Check, 1, 90, 4, Verdict::Deferred, 10ms, 0, 0, 4, true}}},
      {"instances never hold each other back",
       {{Op::Check, 1, 0, 1, Verdict::Accept, 0ns, 0, 0, 0, false},
        {Op::Check, 2, 10, 2, Verdict::Accept, 0ns, 0, 10, 0, false},
        {Op::Check, 1, 20, 3, Verdict::Deferred, 80ms, 0, 0, 3, true},
        {Op::Check, 2, 30, 4, Verdict::Deferred, 80ms, 0, 10, 4, true},
        {Op::Take, 2, 90, 0, Verdict::Accept, 0ns, 4, 90, 0, false},
        {Op::Check, 1, 95, 5, Verdict::Withheld, 0ns, 0, 0, 5, true}}},
      {"nothing to drop or take for an instance never seen",
       {{Op::Drop, 3, 0, 0, Verdict::Accept, 0ns, 0, 0, 0, false},
        {Op::Take, 3, 0, 0, Verdict::Accept, 0ns, 0, 0, 0, false},
        {Op::Check, 3, 5, 1, Verdict::Accept, 0ns, 0, 5, 0, false}}},
  };
  for (const auto& script : scripts) {
    SCOPED_TRACE(script.name);
    TimeFilterTable table;
    bool seen[256] = {};
    for (std::size_t i = 0; i < script.steps.size(); ++i) {
      const FilterStep& step = script.steps[i];
      SCOPED_TRACE(::testing::Message() << "step " << i);
      const types::InstanceHandle instance = handle(step.instance);
      switch (step.op) {
        case Op::Check: {
          const auto verdict = table.check(stamped({.sn = step.sn, .instance = step.instance}),
                                           kSeparation100ms, at_ms(step.ms));
          EXPECT_EQ(verdict.kind, step.verdict);
          EXPECT_EQ(verdict.delay, step.delay);
          seen[step.instance] = true;
          break;
        }
        case Op::Drop:
          table.drop_pending(instance);
          break;
        case Op::Take: {
          const auto taken = table.take_pending(instance, at_ms(step.ms));
          EXPECT_EQ(taken ? taken->sequence_number.value() : 0, step.taken);
          break;
        }
      }
      const auto entry = table.entry(instance);
      ASSERT_EQ(entry.has_value(), seen[step.instance]);
      if (!entry) continue;
      EXPECT_EQ(entry->last_accepted, at_ms(step.last_ms));
      EXPECT_EQ(entry->pending_change ? entry->pending_change->sequence_number.value() : 0,
                step.pending);
      EXPECT_EQ(entry->delivery_scheduled, step.scheduled);
    }
  }
}

// A reader history with the filter on and a participant's timer service.
struct FilteredHistory : TimerServiceFixture {
  Driver reader(const Duration& separation, bool with_timer_service = true) {
    auto attrs = keep(0);
    attrs.reader_guid.prefix = prefix;
    if (with_timer_service) attrs.timer_service = service;
    Driver driver(attrs);
    driver.owner->separation = separation;
    return driver;
  }
  static std::optional<TimeFilterEntry> entry_of(Driver& driver, std::uint8_t instance) {
    return driver.with_history(
        [&](DataReaderHistory& h) { return h.time_filter_entries().entry(handle(instance)); });
  }
};

constexpr Duration kHour{3600, 0};

// Samples within the separation wait outside the history and the cache, the newest in place of
// the older, while their writer counts as live on the instance; a dispose is let through and
// drops the one waiting.
TEST_F(FilteredHistory, HeldBackSamplesWaitOutsideHistoryAndCache) {
  Driver driver = reader(kHour);
  EXPECT_EQ(driver.feed({.sn = 1, .writer = 1}).size(), 1u);
  EXPECT_TRUE(driver.feed({.sn = 2, .writer = 2}).empty());
  EXPECT_EQ(entry_of(driver, 1)->pending_change->sequence_number.value(), 2);
  EXPECT_TRUE(driver.feed({.sn = 3, .writer = 1}).empty());
  EXPECT_EQ(entry_of(driver, 1)->pending_change->sequence_number.value(), 3);
  EXPECT_EQ(driver.stored(), std::vector<std::int64_t>{1});
  EXPECT_TRUE(driver.cached().empty());
  const auto writers = driver.with_history(
      [](DataReaderHistory& h) { return h.instance(handle(1))->writers.entries().size(); });
  EXPECT_EQ(writers, 2u);

  EXPECT_EQ(driver.feed({.sn = 4, .writer = 1, .kind = ChangeKind::NotAliveDisposed}).size(), 1u);
  const auto entry = entry_of(driver, 1);
  EXPECT_EQ(entry->pending_change, nullptr);
  EXPECT_TRUE(entry->delivery_scheduled);
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{1, 4}));
}

// Without a separation, and for a change handed back without filters, no entry is made or
// consulted.
TEST_F(FilteredHistory, NoSeparationOrNoFiltersLeaveTheTableAlone) {
  Driver unfiltered = reader(infrastructure::kDurationZero);
  unfiltered.feed({.sn = 1});
  unfiltered.feed({.sn = 2});
  EXPECT_EQ(unfiltered.stored(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_FALSE(entry_of(unfiltered, 1).has_value());

  Driver filtered = reader(kHour);
  filtered.feed({.sn = 1});
  const auto before = entry_of(filtered, 1);
  EXPECT_EQ(filtered.cache->lock()->add_change(make_change({.sn = 2}), false)->size(), 1u);
  EXPECT_EQ(filtered.stored(), (std::vector<std::int64_t>{1, 2}));
  const auto after = entry_of(filtered, 1);
  EXPECT_EQ(after->last_accepted, before->last_accepted);
  EXPECT_FALSE(after->delivery_scheduled);
}

// A sample whose delivery cannot be armed is let through at once, and the instance's entry
// stays idle, so that its later samples are judged (and stored) too instead of waiting for a
// timer that was never armed.
TEST_F(FilteredHistory, ASampleThatCannotBeDeferredIsStoredAndTheEntryStaysIdle) {
  struct Case {
    const char* name;
    bool timer_service;
    bool rtps_reader;
  } cases[] = {{"no timer service", false, true}, {"no RTPS reader", true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Driver driver = reader(kHour, c.timer_service);
    if (!c.rtps_reader) driver.owner->rtps_reader.reset();
    for (std::int64_t sn = 1; sn <= 3; ++sn) EXPECT_EQ(driver.feed({.sn = sn}).size(), 1u);
    EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{1, 2, 3}));
    const auto entry = entry_of(driver, 1);
    ASSERT_TRUE(entry.has_value());
    EXPECT_FALSE(entry->delivery_scheduled);
    EXPECT_EQ(entry->pending_change, nullptr);
  }
}

// The entry goes with its instance, here reclaimed once its writer left and its changes were
// taken: the instance's next sample starts afresh and is accepted.
TEST_F(FilteredHistory, AnInstanceRemovedTakesItsEntryAlong) {
  Driver driver = reader(kHour);
  driver.feed({.sn = 1});
  driver.feed({.sn = 2, .kind = ChangeKind::NotAliveDisposedUnregistered});
  ASSERT_TRUE(entry_of(driver, 1).has_value());
  driver.with_history([](DataReaderHistory& h) {
    for (const auto& change : h.all_changes()) h.remove_change(*change);
    EXPECT_FALSE(h.contains_instance(handle(1)));
  });
  EXPECT_FALSE(entry_of(driver, 1).has_value());
  EXPECT_EQ(driver.feed({.sn = 3}).size(), 1u);
}

// Arming again for an instance replaces the older timer: the new, short one fires, the long
// one is gone. The delivery is asked of the reader with the instance's handle.
TEST_F(FilteredHistory, ANewDeliveryTimerReplacesTheOlderOne) {
  Driver driver = reader(kHour);
  driver.with_history([](DataReaderHistory& h) {
    EXPECT_TRUE(h.schedule_filtered_delivery(handle(1), 1h));
    EXPECT_TRUE(h.schedule_filtered_delivery(handle(1), 20ms));
    EXPECT_TRUE(h.schedule_filtered_delivery(handle(2), 20ms));
  });
  ASSERT_TRUE(utils::timer::test_support::eventually(
      [&] { return driver.owner->deliveries_seen().size() == 2; }));
  auto seen = driver.owner->deliveries_seen();
  std::sort(seen.begin(), seen.end());
  EXPECT_EQ(seen, (std::vector<types::InstanceHandle>{handle(1), handle(2)}));
}

// A held-back sample handed back by the delivery was past its writer's coherent sets when it
// came: it must not close the set the writer has opened since.
TEST_F(FilteredHistory, ASampleHandedBackLeavesTheOpenCoherentSetOpen) {
  Driver driver = reader(kHour);
  driver.owner->coherent_access = true;
  driver.feed({.sn = 1});
  EXPECT_TRUE(driver.feed({.sn = 2}).empty());
  EXPECT_TRUE(driver.feed({.sn = 3, .coherent_set = 3}).empty());
  const auto pending = driver.with_history([](DataReaderHistory& h) {
    return h.take_pending_filtered_change(handle(1), types::RtpsTime::now());
  });
  ASSERT_NE(pending, nullptr);
  EXPECT_EQ(driver.cache->lock()->add_change(CacheChange(*pending), false)->size(), 1u);
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{1, 2}));
  EXPECT_TRUE(driver.feed({.sn = 4, .coherent_set = 3}).empty());
  driver.feed({.sn = 5, .empty_payload = true});
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

}  // namespace
}  // namespace zorvane::dcps::subscription
