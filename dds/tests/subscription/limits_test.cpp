// Resource limits: the limits a reader's QoS gives, the admission of a coherent set, and what
// one more change needs (room, an eviction, an idle instance's place or a rejection).

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>

#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_limits.hpp"
#include "dcps/subscription/sample_rejected_notices.hpp"
#include "subscription/reader_history_driver.hpp"

namespace zorvane::dcps::subscription {
namespace {

using namespace test_support;
namespace qos = infrastructure::qos;
using qos::HistoryQosPolicyKind;
using qos::ReliabilityQosPolicyKind;

// The largest 32-bit signed value. The expected limits use it both for a limit given as -1 and for
// a product of limits that has no finite value.
constexpr std::int32_t kMax = 2147483647;

// The total is the smaller of max_samples and instances times samples per instance, with -1
// counting as no limit. Under KeepLast the depth stands in for the per-instance limit, so {-1, 4,
// 2} with depth 5 gives 4 * 5 = 20 samples. Under KeepAll {100, 3, 10} gives 3 * 10 = 30, while
// {20, 3, 10} stays at 20. Without a key the instance limit becomes 1, so {-1, 3, 10} gives 10.
TEST(ReaderLimits, FollowHistoryResourceLimitsAndKey) {
  struct Case {
    const char* name;
    HistoryQosPolicyKind history;
    ReliabilityQosPolicyKind reliability;
    qos::ResourceLimitsQosPolicy limits;
    bool has_key;
    // In order: total samples, instances, samples per instance, and whether a full history evicts.
    // The last is true for KeepLast or best effort and false for reliable KeepAll.
    ReaderLimits expected;
  };
  const auto reliable = ReliabilityQosPolicyKind::Reliable;
  const auto best_effort = ReliabilityQosPolicyKind::BestEffort;
  const Case cases[] = {
      {"depth wins over per-instance limit",
       HistoryQosPolicyKind::keep_last(5),
       reliable,
       {-1, 4, 2},
       true,
       {20, 4, 5, true}},
      {"all unlimited saturates",
       HistoryQosPolicyKind::keep_all(),
       reliable,
       {-1, -1, -1},
       true,
       {kMax, kMax, kMax, false}},
      {"product below max_samples",
       HistoryQosPolicyKind::keep_all(),
       reliable,
       {100, 3, 10},
       true,
       {30, 3, 10, false}},
      {"max_samples below product",
       HistoryQosPolicyKind::keep_all(),
       reliable,
       {20, 3, 10},
       true,
       {20, 3, 10, false}},
      {"keyless holds one instance",
       HistoryQosPolicyKind::keep_all(),
       reliable,
       {-1, 3, 10},
       false,
       {10, 1, 10, false}},
      {"best effort evicts",
       HistoryQosPolicyKind::keep_all(),
       best_effort,
       {-1, 3, 10},
       true,
       {30, 3, 10, true}},
      {"keep last unlimited instances",
       HistoryQosPolicyKind::keep_last(1),
       reliable,
       {-1, -1, -1},
       true,
       {kMax, kMax, 1, true}},
  };
  for (const Case& c : cases) {
    qos::ReliabilityQosPolicy reliability;
    reliability.kind = c.reliability;
    qos::HistoryQosPolicy history;
    history.kind = c.history;
    EXPECT_EQ(ReaderLimits::from_qos(reliability, history, c.limits, c.has_key), c.expected)
        << c.name;
  }
}

// A history under KeepAll reliable with per-instance 2, 3 instances, 5 samples, holding one
// change of instance 1; or the same under best effort.
Driver kept_all(ReliabilityQosPolicyKind reliability = ReliabilityQosPolicyKind::Reliable) {
  auto attrs = keep(0, reliability);
  // The total of 5 is below 3 * 2 = 6 on purpose, so a set can respect both the instance and
  // per-instance limits and still fail on samples.
  attrs.resource_limits = {5, 3, 2};
  Driver driver(attrs);
  driver.feed({.sn = 1, .instance = 1});
  return driver;
}

TEST(FitsResourceLimits, CountsTheSetAgainstWhatIsHeld) {
  struct Case {
    const char* name;
    ReliabilityQosPolicyKind reliability;
    // How many changes the coherent set would add to each instance, the nil handle standing for
    // changes without a known instance.
    std::map<types::InstanceHandle, std::size_t> counts;
    bool fits;
  };
  const auto reliable = ReliabilityQosPolicyKind::Reliable;
  const auto best_effort = ReliabilityQosPolicyKind::BestEffort;
  // One change of instance 1 is already held. Two more make 3 against a per-instance limit of 2,
  // yet they fit under best effort, where held changes can give way. Three new instances make 4
  // against 3. Two new instances with two changes each reach exactly 1 + 4 = 5 samples and fit;
  // nil 3 plus 2 makes 6 and does not. Four nil changes pass although 4 exceeds the per-instance
  // limit.
  const Case cases[] = {
      {"one more of a held instance", reliable, {{handle(1), 1}}, true},
      {"two more overflow the instance", reliable, {{handle(1), 2}}, false},
      {"evicting ignores what is held", best_effort, {{handle(1), 2}}, true},
      {"three new instances pass the limit",
       reliable,
       {{handle(2), 1}, {handle(3), 1}, {handle(4), 1}},
       false},
      {"two new instances fit", reliable, {{handle(2), 2}, {handle(3), 2}}, true},
      {"the nil handle counts toward samples only",
       reliable,
       {{types::HANDLE_NIL, 3}, {handle(2), 2}},
       false},
      {"the nil handle passes instance checks", reliable, {{types::HANDLE_NIL, 4}}, true},
  };
  for (const Case& c : cases) {
    // A new history for each row keeps the rows independent of one another.
    Driver driver = kept_all(c.reliability);
    EXPECT_EQ(
        driver.with_history([&](DataReaderHistory& h) { return h.fits_resource_limits(c.counts); }),
        c.fits)
        << c.name;
  }
}

// What `make_room` does for one more change, row by row.
struct RoomCase {
  const char* name;
  DataReaderHistoryAttributes attrs;
  std::vector<FedChange> held;
  FedChange incoming;
  // Passes the nil handle as the target, whatever instance the incoming change itself names.
  bool incoming_is_nil = false;
  // Expected: the evicted change's number (0: none), or a rejection reason, or an error text.
  std::int64_t evicted = 0;
  std::optional<SampleRejectedStatusKind> rejected{};
  // Compared with the message word for word, except "too old", which only marks a row whose change
  // is dropped without a rejection reason.
  std::string error{};
  // When not 0, the instance the evicted change must come from.
  std::uint8_t evicted_instance = 0;
};

// Works on its own copy of the attributes. It sets the order as well as the limits, so a
// destination order set beforehand is replaced by reception order unless one is passed.
DataReaderHistoryAttributes with_limits(
    DataReaderHistoryAttributes attrs, qos::ResourceLimitsQosPolicy limits,
    DestinationOrderQosPolicyKind order = DestinationOrderQosPolicyKind::ByReceptionTimestamp) {
  attrs.resource_limits = limits;
  attrs.destination_order = order;
  return attrs;
}

TEST(MakeRoom, RowsOfTheLimitRules) {
  const auto by_source = DestinationOrderQosPolicyKind::BySourceTimestamp;
  const auto best_effort = ReliabilityQosPolicyKind::BestEffort;
  const types::RtpsTime t5{5, 0}, t3{3, 0};
  // When the total is full, only the first change of each instance competes. In the second row
  // those are numbers 1 and 3, and 1 is older. In the third, under source order, they carry t=5
  // and t=3, so number 3 leaves although number 1 arrived earlier. The nil row with {3, 1, 3}
  // needs no eviction: one of three samples is used, and the instance limit of 1 is not applied.
  const RoomCase cases[] = {
      {"keep last full instance evicts its first",
       keep(2),
       {{.sn = 1}, {.sn = 2}},
       {.sn = 3},
       false,
       1},
      {"keep last full total evicts the oldest first change",
       with_limits(keep(2), {3, -1, -1}),
       {{.sn = 1, .instance = 1}, {.sn = 2, .instance = 1}, {.sn = 3, .instance = 2}},
       {.sn = 4, .instance = 2},
       false,
       1},
      {"oldest by source order among first changes",
       with_limits(keep(2), {3, -1, -1}, by_source),
       {{.sn = 1, .instance = 1, .source_timestamp = t5},
        {.sn = 2, .instance = 1, .source_timestamp = types::RtpsTime{6, 0}},
        {.sn = 3, .instance = 2, .source_timestamp = t3}},
       {.sn = 4, .instance = 2, .source_timestamp = types::RtpsTime{7, 0}},
       false,
       3},
      {"equal first keys: the instance that sorts first",
       with_limits(keep(2), {2, -1, -1}, by_source),
       {{.sn = 1, .instance = 2, .writer = 1, .source_timestamp = t5},
        {.sn = 1, .instance = 1, .writer = 2, .source_timestamp = t5}},
       {.sn = 2, .instance = 1, .writer = 2, .source_timestamp = t5},
       false,
       1,
       std::nullopt,
       "",
       1},
      {"no timestamp is the oldest",
       with_limits(keep(2), {2, -1, -1}, by_source),
       {{.sn = 1, .instance = 1, .source_timestamp = t3}, {.sn = 2, .instance = 2}},
       {.sn = 3, .instance = 3, .source_timestamp = t5},
       false,
       2},
      {"keep all reliable at the per-instance limit rejects",
       with_limits(keep(0), {-1, -1, 2}),
       {{.sn = 1}, {.sn = 2}},
       {.sn = 3},
       false,
       0,
       SampleRejectedStatusKind::RejectedBySamplesPerInstanceLimit},
      {"keep all best effort evicts",
       with_limits(keep(0, best_effort), {-1, -1, 2}),
       {{.sn = 1}, {.sn = 2}},
       {.sn = 3},
       false,
       1},
      {"keep all reliable at the sample limit rejects",
       with_limits(keep(0), {2, -1, -1}),
       {{.sn = 1, .instance = 1}, {.sn = 2, .instance = 2}},
       {.sn = 3, .instance = 1},
       false,
       0,
       SampleRejectedStatusKind::RejectedBySamplesLimit},
      {"new instance at the limit without an idle one",
       with_limits(keep(1), {-1, 2, -1}),
       {{.sn = 1, .instance = 1}, {.sn = 2, .instance = 2}},
       {.sn = 3, .instance = 3},
       false,
       0,
       SampleRejectedStatusKind::RejectedByInstancesLimit},
      {"nil handle: the sample limit alone",
       with_limits(keep(0), {3, 1, 3}),
       {{.sn = 1, .instance = 1}},
       {.sn = 2, .instance = 9},
       true},
      {"nil handle at the sample limit",
       with_limits(keep(0), {1, 1, 1}),
       {{.sn = 1, .instance = 1}},
       {.sn = 2, .instance = 9},
       true,
       0,
       SampleRejectedStatusKind::RejectedBySamplesLimit},
      {"nil handle evicting",
       with_limits(keep(1), {1, 1, -1}),
       {{.sn = 1, .instance = 1}},
       {.sn = 2, .instance = 9},
       true,
       1},
      {"no sample room and nothing to evict",
       with_limits(keep(1), {0, -1, -1}),
       {},
       {.sn = 1},
       false,
       0,
       std::nullopt,
       "There is no change to remove, this should never happen"},
      {"late change under source order is dropped",
       with_limits(keep(1), {-1, -1, -1}, by_source),
       {{.sn = 2, .source_timestamp = types::RtpsTime{20, 0}}},
       {.sn = 1, .source_timestamp = types::RtpsTime{10, 0}},
       false,
       0,
       std::nullopt,
       "too old"},
  };
  for (const RoomCase& c : cases) {
    Driver driver(c.attrs);
    for (const FedChange& fed : c.held) driver.feed(fed);
    auto incoming = stamped(c.incoming, types::RtpsTime{100, 0});
    // The target is given separately from the change because the instance checks depend on this
    // handle.
    const types::InstanceHandle target =
        c.incoming_is_nil ? types::HANDLE_NIL : handle(c.incoming.instance);
    // Calls make_room directly instead of feeding, so the incoming change is not stored and the
    // counts below show just what making room did.
    auto room =
        driver.with_history([&](DataReaderHistory& h) { return h.make_room(target, *incoming); });
    const std::size_t queued =
        driver.with_history([](DataReaderHistory& h) { return h.notices()->queued(); });
    // A rejection and a late drop return the same error kind. They differ in the notice: a
    // rejection queues one for the reader, a late drop queues none.
    if (c.rejected || c.error == "too old") {
      ASSERT_FALSE(room.has_value()) << c.name;
      EXPECT_EQ(room.error().kind(), infrastructure::DdsError::Kind::OutOfResources) << c.name;
      EXPECT_EQ(queued, c.rejected ? 1u : 0u) << c.name;
      if (c.rejected) {
        // The error's kind does not tell which limit was hit, so the reason is read from the plan.
        // Asking again is valid because the refused call left the stored changes as they were.
        const auto plan = driver.with_history(
            [&](DataReaderHistory& h) { return h.plan_room(target, *incoming); });
        EXPECT_EQ(plan->reason, *c.rejected) << c.name;
      }
      EXPECT_EQ(driver.stored().size(), c.held.size()) << c.name;
    } else if (!c.error.empty()) {
      ASSERT_FALSE(room.has_value()) << c.name;
      EXPECT_EQ(room.error().message(), c.error) << c.name;
    } else {
      // Must be an ASSERT, since the lines below dereference the result. The outer value says that
      // there is room; the inner one holds the evicted change, if there was one.
      ASSERT_TRUE(room.has_value()) << c.name << ": " << room.error().message();
      EXPECT_EQ(queued, 0u) << c.name;
      if (c.evicted == 0) {
        EXPECT_FALSE(room->has_value()) << c.name;
      } else {
        ASSERT_TRUE(room->has_value()) << c.name;
        EXPECT_EQ((**room)->sequence_number.value(), c.evicted) << c.name;
        // Needed where the held changes share a number: in the row with equal first keys both are
        // number 1 from different writers, so the number alone cannot tell which one left.
        if (c.evicted_instance != 0) {
          EXPECT_EQ((**room)->instance_handle, handle(c.evicted_instance)) << c.name;
        }
        // make_room has already taken the evicted change out of the history by the time it returns
        // it.
        EXPECT_EQ(driver.stored().size(), c.held.size() - 1) << c.name;
      }
    }
  }
}

// A change of a new instance at the instance limit takes the place of the idle instance that
// sorts first, with all its records; an instance whose writer is still there is not idle.
TEST(MakeRoom, NewInstanceTakesThePlaceOfAnIdleOne) {
  // Depth 1 and three instances, which the next three changes fill. They arrive as 3, 2, 1, so
  // picking instance 1 later shows that handle order decides, not arrival.
  Driver driver(with_limits(keep(1), {-1, 3, -1}));
  driver.feed({.sn = 1, .instance = 3, .writer = 1});
  driver.feed({.sn = 2, .instance = 2, .writer = 2});
  driver.feed({.sn = 3, .instance = 1, .writer = 1});
  driver.with_history([&](DataReaderHistory& h) {
    // Every instance emptied; only writer 1 loses liveliness, so 1 and 3 are idle (but kept,
    // their state change waiting to be reported) and 2 is not.
    for (const auto& c : h.all_changes()) h.remove_change(*c);
    // Writer 1 is the sole writer of instances 1 and 3, while writer 2 still keeps instance 2 from
    // being idle.
    ASSERT_TRUE(h.remove_writer_from_instances(writer(1), std::nullopt, true, true).has_value());
    EXPECT_EQ(h.instance_count(), 3u);
  });
  EXPECT_EQ(driver.owner->pending, (std::set{handle(1), handle(3)}));
  // The fourth instance exceeds the limit of 3, so one idle instance must go before this change
  // can be stored.
  ASSERT_EQ(driver.feed({.sn = 4, .instance = 4, .writer = 2}).size(), 1u);
  driver.with_history([&](DataReaderHistory& h) {
    // Only one place was needed, so instance 3 stays although it is idle too.
    EXPECT_FALSE(h.contains_instance(handle(1)));
    EXPECT_TRUE(h.contains_instance(handle(2)));
    EXPECT_TRUE(h.contains_instance(handle(3)));
    EXPECT_TRUE(h.contains_instance(handle(4)));
  });
  // The dropped instance's record and its state in the owner go with it, and no other record is
  // removed.
  EXPECT_EQ(driver.owner->removed_infos, std::vector{handle(1)});
  EXPECT_FALSE(driver.owner->states.contains(handle(1)));
}

using NoticeFixture = TimerServiceFixture;

// KeepAll reliable at the per-instance limit: the change is refused, the batch goes on, and
// the reader hears of the rejection once for each change, with no lock of the history or the
// cache held.
TEST_F(NoticeFixture, RejectionsReachTheReaderAfterTheLocksAreReleased) {
  auto attrs = with_limits(keep(0), {-1, -1, 2});
  // Has to be set before the driver is built from these attributes, as it decides who delivers the
  // notices.
  attrs.timer_service = service;
  Driver driver(attrs);
  // The timer thread waits until every change is fed, so that a lock found held can only be
  // one the delivery itself runs under.
  std::promise<void> fed;
  // Occupies the timer thread with a callback that is due at once and blocks on the future, so
  // notices queued meanwhile cannot be delivered yet.
  service->add(
      utils::timer::TimerKey::number(1), std::chrono::nanoseconds(0),
      utils::timer::make_timer_callback([done = fed.get_future().share()] { done.wait(); }), false);
  driver.feed({.sn = 1, .instance = 4});
  driver.feed({.sn = 2, .instance = 4});
  // An empty result means the change was not accepted: instance 4 already holds its two.
  EXPECT_TRUE(driver.feed({.sn = 3, .instance = 4}).empty());
  EXPECT_TRUE(driver.feed({.sn = 4, .instance = 4}).empty());
  // Another instance still has room, so the two refusals before it do not stop later changes.
  EXPECT_EQ(driver.feed({.sn = 5, .instance = 5}).size(), 1u);
  // Must come before the wait below, or the timer thread would stay blocked and the two rejections
  // would not arrive.
  fed.set_value();
  ASSERT_TRUE(utils::timer::test_support::eventually(
      [&] { return driver.owner->rejections_seen().size() == 2; }));
  for (const auto& seen : driver.owner->rejections_seen()) {
    // A notice carries only its own increment of 1; the running total is left at 0 here.
    EXPECT_EQ(seen.status.total_count, 0);
    EXPECT_EQ(seen.status.total_count_change, 1);
    EXPECT_EQ(seen.status.last_reason, SampleRejectedStatusKind::RejectedBySamplesPerInstanceLimit);
    EXPECT_EQ(seen.status.last_instance_handle, handle(4));
    EXPECT_FALSE(seen.history_locked);
    EXPECT_FALSE(seen.cache_locked);
    // Delivery runs on another thread than the one that fed the changes.
    EXPECT_NE(seen.thread, std::this_thread::get_id());
  }
  EXPECT_EQ(driver.stored(), (std::vector<std::int64_t>{1, 2, 5}));
  // Neither the refused changes 3 and 4 nor the stored ones are left behind in the cache.
  EXPECT_TRUE(driver.cached().empty());
}

// Without a timer service the events wait, bounded, for the reader to collect them.
TEST(SampleRejectedNotices, WaitBoundedWithoutATimerService) {
  SampleRejectedNotices notices({}, writer(1));
  auto owner = std::make_shared<FakeOwner>();
  notices.set_owner(owner);
  // Posts ten more than the queue holds, to reach the bound and go past it.
  for (std::size_t i = 0; i < SampleRejectedNotices::kMaxQueued + 10; ++i) {
    notices.post({0, 1, SampleRejectedStatusKind::RejectedBySamplesLimit,
                  handle(static_cast<std::uint8_t>(i))});
  }
  EXPECT_EQ(notices.queued(), SampleRejectedNotices::kMaxQueued);
  notices.deliver();
  const auto seen = owner->rejections_seen();
  ASSERT_EQ(seen.size(), SampleRejectedNotices::kMaxQueued);
  // The sum shows that posts beyond the bound are folded into notices already queued: the number
  // of notices is capped, but the counts still add up to kMaxQueued + 10.
  int total = 0;
  for (const auto& s : seen) total += s.status.total_count_change;
  EXPECT_EQ(total, static_cast<int>(SampleRejectedNotices::kMaxQueued + 10));
  // The last post had index kMaxQueued + 9, and its handle is the one reported last, so folding
  // keeps the newest handle. Both sides narrow the index to a byte in the same way.
  EXPECT_EQ(seen.back().status.last_instance_handle,
            handle(static_cast<std::uint8_t>(SampleRejectedNotices::kMaxQueued + 9)));
  // Delivering empties the queue, so a second delivery would not repeat these notices.
  EXPECT_EQ(notices.queued(), 0u);
}

}  // namespace
}  // namespace zorvane::dcps::subscription
