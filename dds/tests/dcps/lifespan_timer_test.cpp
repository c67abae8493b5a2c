#include "dcps/publication/lifespan_timer.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/clock.hpp"
#include "common/mutexed.hpp"
#include "utils/timer/timer_handler.hpp"
#include "utils/timer_test_util.hpp"

namespace zorvane::dcps::publication {
namespace {

namespace types = zorvane::types;
using namespace std::chrono_literals;
using infrastructure::fail_with;
using infrastructure::kDurationInfinite;
using utils::timer::TimerHandler;
using utils::timer::test_support::eventually;
using utils::timer::test_support::fresh_prefix;

constexpr std::uint32_t kHalf = 0x80000000;  // half a second as a fraction

struct FakeChange {
  int id = 0;
  types::Guid writer_guid;
  std::optional<types::RtpsTime> source_timestamp;
};
using ChangeRef = std::shared_ptr<const FakeChange>;

// Stands in for the data writer history: the change list, and a record of what was removed.
struct FakeHistory {
  std::vector<ChangeRef> list;
  std::vector<int> removed;
  int refuse_once = -1;  // a change whose first removal fails
  std::vector<std::chrono::steady_clock::time_point> scans;

  std::vector<ChangeRef> changes() {
    scans.push_back(std::chrono::steady_clock::now());
    return list;
  }
  DdsResult<void> remove_change(const ChangeRef& change) {
    if (change->id == refuse_once) {
      refuse_once = -1;
      return fail_with("refused");
    }
    std::erase(list, change);
    removed.push_back(change->id);
    return {};
  }
};

class FakeWriter : public std::enable_shared_from_this<FakeWriter> {
 public:
  // `service`, the participant's timer service, as the history gets it when it is made.
  FakeWriter(types::Guid guid, Duration lifespan, std::weak_ptr<TimerHandler> service = {})
      : guid_(guid), lifespan_(lifespan), timers_(std::make_shared<LifespanTimers>(service)) {}

  const std::shared_ptr<common::Mutexed<FakeHistory>>& history() const { return history_; }
  const std::shared_ptr<LifespanTimers>& timers() const { return timers_; }
  const types::Guid& guid() const { return guid_; }

  // As the writer history adds a change: store it, then make sure the writer has its timer.
  void add(int id, std::optional<types::RtpsTime> stamp, std::optional<types::Guid> other = {}) {
    auto history = history_->lock();
    history->list.push_back(
        std::make_shared<const FakeChange>(FakeChange{id, other.value_or(guid_), stamp}));
    install_lifespan_timer(*timers_, guid_, lifespan_, callback());
  }

  utils::timer::TimerCallback callback() {
    return make_lifespan_callback(weak_from_this(), timers_, guid_, lifespan_);
  }

 private:
  types::Guid guid_;
  Duration lifespan_;
  std::shared_ptr<LifespanTimers> timers_;
  std::shared_ptr<common::Mutexed<FakeHistory>> history_ =
      std::make_shared<common::Mutexed<FakeHistory>>();
};

types::Guid writer_guid(const types::GuidPrefix& prefix, std::uint8_t n = 1) {
  types::Guid g;
  g.prefix = prefix;
  g.entity_id = types::EntityId{{0, 0, n}, {0x02}};
  return g;
}

types::RtpsTime realtime_plus(std::chrono::nanoseconds offset) {
  const auto ns = (common::clock().realtime() + offset).count();
  return {static_cast<std::uint32_t>(ns / 1'000'000'000),
          types::nanos_to_fraction(static_cast<std::uint32_t>(ns % 1'000'000'000))};
}

struct HandlerFixture : ::testing::Test {
  types::GuidPrefix prefix = fresh_prefix();
  // Made as a participant makes it; stopped and dropped at the end.
  std::shared_ptr<TimerHandler> service = TimerHandler::create(prefix);
  void TearDown() override {
    service->stop();
    TimerHandler::erase(prefix);
  }
};

TEST(LifespanExpiry, AddsTheLifespanAndKeepsSpecialValues) {
  struct Case {
    types::RtpsTime stamp;
    Duration lifespan;
    types::RtpsTime expiry;
  };
  const Case cases[] = {
      {{10, kHalf}, {1, 500'000'000}, {12, 0}},
      {{10, 0}, {0, 1'500'000'000}, {11, kHalf}},  // unnormalised nanoseconds
      {{10, kHalf}, {-3, 0}, {10, kHalf}},         // negative counts as zero
      {{0xfffffffe, 0}, {2, 0}, types::TIME_INFINITE},
      {types::TIME_INVALID, {1, 0}, types::TIME_INVALID},
      {types::TIME_INFINITE, {1, 0}, types::TIME_INFINITE},
  };
  for (const Case& c : cases) {
    const types::RtpsTime e = lifespan_expiry(c.stamp, c.lifespan);
    EXPECT_EQ(e, c.expiry) << c.stamp.seconds << " -> " << e.seconds << "/" << e.fraction;
  }
  EXPECT_EQ(rtps_time_nanos({2, kHalf}), 2'500'000'000u);
  EXPECT_EQ(rtps_time_nanos(types::TIME_INFINITE), UINT64_MAX);
}

// One firing, called by hand with a fixed real-time clock: which changes go and which stay.
TEST_F(HandlerFixture, FiringRemovesExpiredChangesInOrderAndStopsAtTheFirstLiveOne) {
  common::ManualClock clock(0ns, 11s + 600ms);
  common::ScopedClockOverride use(clock);
  const types::Guid other = writer_guid(prefix, 9);
  auto writer = std::make_shared<FakeWriter>(writer_guid(prefix), Duration{1, 0}, service);
  {
    auto history = writer->history()->lock();
    auto add = [&](int id, std::optional<types::RtpsTime> stamp, types::Guid g) {
      history->list.push_back(std::make_shared<const FakeChange>(FakeChange{id, g, stamp}));
    };
    const types::Guid w = writer->guid();
    add(1, types::RtpsTime{10, 0}, w);          // expired at 11
    add(2, types::RtpsTime{5, 0}, other);       // another writer's: passed over
    add(3, std::nullopt, w);                    // no timestamp: passed over
    add(4, types::RtpsTime{10, kHalf}, w);      // expired at 11.5, refused once
    add(5, types::RtpsTime{11, 0}, w);          // expires at 12: the scan stops here
    add(6, types::RtpsTime{10, kHalf / 2}, w);  // expired, but behind a live change
    add(7, types::RtpsTime{11, kHalf / 5}, w);  // expiry equal to the clock: expired
    history->refuse_once = 4;
  }
  const auto callback = writer->callback();
  (*callback)();
  EXPECT_EQ(writer->history()->lock()->removed, (std::vector<int>{1}));
  (*callback)();  // the refused change is tried again
  EXPECT_EQ(writer->history()->lock()->removed, (std::vector<int>{1, 4}));

  clock.set_realtime(12s + 100ms);
  (*callback)();
  EXPECT_EQ(writer->history()->lock()->removed, (std::vector<int>{1, 4, 5, 6, 7}));
  std::vector<int> left;
  for (const auto& c : writer->history()->lock()->list) left.push_back(c->id);
  EXPECT_EQ(left, (std::vector<int>{2, 3}));
}

TEST(LifespanScan, ExpiryEqualToNowIsExpiredAndTheNextExpiryIsReported) {
  const types::Guid w = writer_guid(fresh_prefix());
  std::vector<ChangeRef> list = {
      std::make_shared<const FakeChange>(FakeChange{1, w, types::RtpsTime{4, 0}}),
      std::make_shared<const FakeChange>(FakeChange{2, w, types::TIME_INVALID}),
      std::make_shared<const FakeChange>(FakeChange{3, w, types::TIME_INFINITE}),
      std::make_shared<const FakeChange>(FakeChange{4, w, types::RtpsTime{1, 0}}),
  };
  const LifespanScan scan = scan_lifespan(list, w, Duration{1, 0}, types::RtpsTime{5, 0});
  EXPECT_EQ(scan.expired, (std::vector<std::size_t>{0, 1}));
  ASSERT_TRUE(scan.next_expiry.has_value());
  EXPECT_EQ(*scan.next_expiry, types::TIME_INFINITE);
}

// Changes stamped t, t + 150 ms and t + 300 ms under a 400 ms lifespan leave at their own
// expiries; once the history is empty the timer waits a full lifespan again.
TEST_F(HandlerFixture, EachChangeLeavesAtItsOwnExpiry) {
  auto writer =
      std::make_shared<FakeWriter>(writer_guid(prefix), Duration{0, 400'000'000}, service);
  const auto start = std::chrono::steady_clock::now();
  writer->add(1, realtime_plus(0ms));
  writer->add(2, realtime_plus(150ms));
  writer->add(3, realtime_plus(300ms));
  EXPECT_EQ(writer->timers()->lock()->size(), 1u);

  ASSERT_TRUE(eventually([&] { return writer->history()->lock()->scans.size() >= 4; }));
  const auto scans = writer->history()->lock()->scans;
  EXPECT_EQ(writer->history()->lock()->removed, (std::vector<int>{1, 2, 3}));
  const std::chrono::milliseconds expected[] = {400ms, 550ms, 700ms};
  for (int i = 0; i < 3; ++i) {
    const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(scans[i] - start);
    EXPECT_GE(at, expected[i] - 5ms) << "firing " << i;
    EXPECT_LT(at, expected[i] + 140ms) << "firing " << i;
  }
  EXPECT_GE(scans[3] - scans[2], 395ms);
}

TEST_F(HandlerFixture, InstallsOneTimerPerWriterAndNoneForAnInfiniteLifespan) {
  auto finite = std::make_shared<FakeWriter>(writer_guid(prefix, 1), Duration{100, 0}, service);
  auto infinite = std::make_shared<FakeWriter>(writer_guid(prefix, 2), kDurationInfinite, service);
  finite->add(1, realtime_plus(0ms));
  EXPECT_FALSE(install_lifespan_timer(*finite->timers(), finite->guid(), Duration{100, 0},
                                      finite->callback()));
  infinite->add(1, realtime_plus(0ms));
  EXPECT_EQ(finite->timers()->lock()->size(), 1u);
  EXPECT_TRUE(infinite->timers()->lock()->empty());
}

// Once the writer is gone, its timer and table entry go too: by the firing itself, or at
// once when the deletion removes them.
TEST_F(HandlerFixture, DeletedWriterLeavesNoTimerBehind) {
  for (const bool removed_on_delete : {false, true}) {
    auto writer = std::make_shared<FakeWriter>(writer_guid(prefix, removed_on_delete ? 2 : 1),
                                               Duration{0, 50'000'000}, service);
    writer->add(1, realtime_plus(10s));
    const std::weak_ptr<LifespanTimers> timers = writer->timers();
    if (removed_on_delete) {
      remove_lifespan_timer(*writer->timers(), writer->guid());
      EXPECT_TRUE(writer->timers()->lock()->empty());
    }
    writer.reset();
    // The table lives on only in the timer's callback; it goes when the timer goes.
    EXPECT_TRUE(eventually([&] { return timers.expired(); })) << removed_on_delete;
  }
}

// However soon the next expiry, the timer is never aimed closer than 1 ms.
TEST_F(HandlerFixture, ReaimNeverGoesBelowOneMillisecond) {
  LifespanTimers timers(service);
  const types::Guid w = writer_guid(prefix);
  // Shared with the callback: a firing may still run after the test body, until the
  // fixture stops the service.
  const auto firings = std::make_shared<std::atomic<int>>(0);
  ASSERT_TRUE(install_lifespan_timer(timers, w, Duration{100, 0},
                                     utils::timer::make_timer_callback([firings] { ++*firings; })));
  const auto start = std::chrono::steady_clock::now();
  ASSERT_TRUE(reschedule_lifespan_timer(timers, w, 0ns).has_value());
  std::this_thread::sleep_for(100ms);
  const int seen = firings->load();
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  // It keeps firing, but at most about once per millisecond, however loaded the machine.
  EXPECT_GE(seen, 1);
  EXPECT_LE(seen, elapsed_ms + 10);
  remove_lifespan_timer(timers, w);
  // A writer without a timer: nothing to re-aim, still a success.
  EXPECT_TRUE(reschedule_lifespan_timer(timers, w, 1ms).has_value());
}

}  // namespace
}  // namespace zorvane::dcps::publication
