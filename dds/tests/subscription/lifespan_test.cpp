// Expiry by lifespan: when a change expires, the per-writer timers on the reader's own
// participant timer service, and the removal of expired changes from the history and the
// RTPS reader cache.

#include <gtest/gtest.h>

#include <chrono>

#include "common/clock.hpp"
#include "dcps/publication/lifespan_timer.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/lifespan_index.hpp"
#include "subscription/reader_history_driver.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace test_support;
using namespace std::chrono_literals;
using infrastructure::qos::LifespanReferenceQosPolicyKind;
using utils::timer::test_support::eventually;

constexpr std::uint32_t kHalf = 0x80000000;
constexpr auto kBySource = LifespanReferenceQosPolicyKind::BySourceTimestamp;
constexpr auto kByReception = LifespanReferenceQosPolicyKind::ByReceptionTimestamp;

TEST(LifespanExpiry, TimestampPlusTheChangesOwnLifespan) {
  struct Case {
    const char* name;
    std::optional<types::RtpsTime> source;
    std::optional<types::RtpsTime> reception;
    std::optional<Duration> lifespan;
    LifespanReferenceQosPolicyKind reference;
    std::optional<types::RtpsTime> expiry;
  };
  const Case cases[] = {
      {"half seconds carry",
       types::RtpsTime{10, kHalf},
       {},
       Duration{1, 500'000'000},
       kBySource,
       types::RtpsTime{12, 0}},
      {"one nanosecond rounds",
       types::RtpsTime{0, 0},
       {},
       Duration{0, 1},
       kBySource,
       types::RtpsTime{0, 4}},
      {"negative counts as zero",
       types::RtpsTime{10, kHalf},
       {},
       Duration{-5, 0},
       kBySource,
       types::RtpsTime{10, kHalf}},
      {"by reception", types::RtpsTime{1, 0}, types::RtpsTime{50, 0}, Duration{2, 0}, kByReception,
       types::RtpsTime{52, 0}},
      {"reference timestamp absent", {}, types::RtpsTime{50, 0}, Duration{2, 0}, kBySource, {}},
      {"infinite timestamp never expires", types::TIME_INFINITE, {}, Duration{2, 0}, kBySource, {}},
      {"invalid timestamp is due at once",
       types::TIME_INVALID,
       {},
       Duration{2, 0},
       kBySource,
       types::TIME_INVALID},
      {"infinite lifespan",
       types::RtpsTime{1, 0},
       {},
       infrastructure::kDurationInfinite,
       kBySource,
       {}},
      {"no lifespan", types::RtpsTime{1, 0}, {}, {}, kBySource, {}},
  };
  for (const Case& c : cases) {
    auto change = make_change({.source_timestamp = c.source, .lifespan = c.lifespan});
    change.reception_timestamp = c.reception;
    EXPECT_EQ(LifespanIndex::expiry_of(change, c.reference), c.expiry) << c.name;
  }
}

// With the real-time clock held still: what is due, what is listed and what is removed.
struct ManualTime : ::testing::Test {
  common::ManualClock clock{0ns, 100s};
  common::ScopedClockOverride use{clock};
};

TEST_F(ManualTime, ExpiredChangesAreNeverListedAndLeaveOnRemoval) {
  Driver driver(keep(0));
  driver.feed({.sn = 1,
               .instance = 1,
               .source_timestamp = types::RtpsTime{89, 0},
               .lifespan = Duration{10, 0}});  // expired at 99
  driver.feed({.sn = 2,
               .instance = 2,
               .source_timestamp = types::RtpsTime{90, 0},
               .lifespan = Duration{10, 0}});  // expires now: expired
  driver.feed({.sn = 3,
               .instance = 1,
               .source_timestamp = types::RtpsTime{95, 0},
               .lifespan = Duration{10, 0}});
  driver.feed({.sn = 4, .instance = 2, .lifespan = Duration{1, 0}});  // no source timestamp
  driver.feed({.sn = 5, .instance = 2, .source_timestamp = types::RtpsTime{1, 0}});
  driver.with_history([](DataReaderHistory& h) {
    EXPECT_EQ(Driver::numbers(h.all_changes()), (std::vector<std::int64_t>{3, 4, 5}));
    EXPECT_EQ(Driver::numbers(h.changes_in_destination_order()),
              (std::vector<std::int64_t>{3, 4, 5}));
    EXPECT_EQ(h.sample_count(), 5u);
    EXPECT_EQ(Driver::numbers(h.remove_expired_changes()), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(h.sample_count(), 3u);
    EXPECT_TRUE(h.remove_expired_changes().empty());
  });
}

// Changes received 12, 9 and 1 s ago under a lifespan of 10 s: a run of the writer's timer
// removes the first and aims the timer at the second, 1 s away.
TEST_F(ManualTime, ATimerRunRemovesTheDueAndAimsAtTheNext) {
  Driver driver(keep(0));
  driver.owner->reference = kByReception;
  for (const auto& [sn, ago] : {std::pair{1, 12s}, std::pair{2, 9s}, std::pair{3, 1s}}) {
    clock.set_realtime(100s - ago);
    driver.feed({.sn = sn, .lifespan = Duration{10, 0}});
  }
  driver.feed({.sn = 9, .writer = 2, .lifespan = Duration{10, 0}});  // another writer's
  clock.set_realtime(100s);
  const ExpiryRun run = driver.with_history([](DataReaderHistory& h) {
    return h.expire_writer_changes(writer(1), Duration{10, 0});
  });
  EXPECT_EQ(Driver::numbers(run.removed), std::vector<std::int64_t>{1});
  EXPECT_TRUE(run.pending);
  ASSERT_TRUE(run.delay.has_value());
  EXPECT_NEAR(std::chrono::duration<double>(*run.delay).count(), 1.0, 1e-6);
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{2, 3, 9}));

  // Once the writer's changes are gone, the timer waits one whole lifespan.
  clock.set_realtime(200s);
  const ExpiryRun last = driver.with_history([](DataReaderHistory& h) {
    return h.expire_writer_changes(writer(1), Duration{10, 0});
  });
  EXPECT_EQ(Driver::numbers(last.removed), (std::vector<std::int64_t>{2, 3}));
  EXPECT_FALSE(last.pending);
  EXPECT_EQ(last.delay, std::chrono::nanoseconds(10s));
}

// A change of the reader's lifespan reference re-counts what is stored.
TEST_F(ManualTime, ExpiryFollowsTheReadersLifespanReference) {
  Driver driver(keep(0));
  driver.feed({.sn = 1, .source_timestamp = types::RtpsTime{1, 0}, .lifespan = Duration{10, 0}});
  driver.owner->reference = kByReception;
  driver.with_history(
      [](DataReaderHistory& h) { EXPECT_TRUE(h.remove_expired_changes().empty()); });
  driver.owner->reference = kBySource;
  driver.with_history(
      [](DataReaderHistory& h) { EXPECT_EQ(h.remove_expired_changes().size(), 1u); });
}

struct TimerFixture : TimerServiceFixture {
  Driver reader(std::int32_t depth = 0) {
    auto attrs = keep(depth);
    attrs.reader_guid.prefix = prefix;
    attrs.timer_service = service;
    Driver driver(attrs);
    driver.owner->reference = kByReception;
    return driver;
  }
};

// The timers run on the reader's own participant's service: one per writer, none made for
// the writers' prefixes. Each change leaves the history at its own expiry, and the reader
// hears of it.
TEST_F(TimerFixture, EachChangeLeavesAtItsOwnExpiryFromHistoryAndCache) {
  Driver driver = reader();
  driver.feed({.sn = 1, .instance = 1, .lifespan = Duration{100, 0}});
  driver.feed({.sn = 2, .instance = 2, .lifespan = Duration{0, 150'000'000}});
  driver.feed({.sn = 3, .instance = 3, .lifespan = Duration{0, 300'000'000}});
  driver.feed({.sn = 1, .instance = 4, .writer = 2, .lifespan = Duration{0, 200'000'000}});
  const auto timers = driver.with_history([](DataReaderHistory& h) { return h.lifespan_timers(); });
  EXPECT_EQ(timers->lock()->size(), 2u);
  EXPECT_EQ(timers->service.lock(), service);
  EXPECT_EQ(utils::timer::TimerHandler::find(writer(1).prefix), nullptr);

  // The owner hears of the expiry once the history is released.
  ASSERT_TRUE(eventually(
      [&] { return driver.stored().size() == 1 && driver.owner->expired_reported() == 3; }));
  EXPECT_EQ(driver.stored(), std::vector<std::int64_t>{1});
  EXPECT_TRUE(driver.cached().empty());
  EXPECT_EQ(driver.owner->expired_reported(), 3u);
}

// Two readers of one participant reading one writer: each has its own timer for it.
TEST_F(TimerFixture, ReadersOfOneWriterKeepTimersOfTheirOwn) {
  Driver first = reader();
  auto attrs = keep(0);
  attrs.reader_guid = types::Guid{prefix, types::EntityId{{0, 0, 8}, {0x07}}};
  attrs.timer_service = service;
  Driver second(attrs);
  second.owner->reference = kByReception;
  first.feed({.sn = 1, .lifespan = Duration{0, 100'000'000}});
  second.feed({.sn = 1, .lifespan = Duration{0, 100'000'000}});
  const auto key_of = [](Driver& d) {
    return d.with_history(
        [](DataReaderHistory& h) { return h.lifespan_timers()->lock()->at(writer(1)); });
  };
  EXPECT_NE(key_of(first), key_of(second));
  EXPECT_TRUE(eventually([&] { return first.stored().empty() && second.stored().empty(); }));
}

// An entry goes when its writer is unmatched, and all of them when the reader goes.
TEST_F(TimerFixture, TimersGoWithTheirWriterAndWithTheReader) {
  std::shared_ptr<publication::LifespanTimers> timers;
  {
    Driver driver = reader();
    driver.feed({.sn = 1, .writer = 1, .lifespan = Duration{50, 0}});
    driver.feed({.sn = 2, .writer = 1, .lifespan = Duration{1, 0}});  // same timer, re-aimed
    driver.feed({.sn = 1, .writer = 2, .lifespan = Duration{50, 0}});
    driver.feed({.sn = 1, .writer = 3});  // no lifespan: no timer
    timers = driver.with_history([](DataReaderHistory& h) { return h.lifespan_timers(); });
    EXPECT_EQ(timers->lock()->size(), 2u);
    driver.with_history([](DataReaderHistory& h) { h.writer_unmatched(writer(1)); });
    EXPECT_EQ(timers->lock()->size(), 1u);
    EXPECT_TRUE(timers->lock()->contains(writer(2)));
  }
  EXPECT_TRUE(timers->lock()->empty());
}

}  // namespace
}  // namespace zorvane::dcps::subscription
