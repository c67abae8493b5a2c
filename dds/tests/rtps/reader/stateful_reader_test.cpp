/*
 * Drives a StatefulReader the way a receiving thread would: a writer is matched, then changes,
 * HEARTBEATs and GAPs are fed in by hand. The results are read from the rig's fake history, its
 * list of notified changes and its recorded statuses, and from the requests kept by a fake ACKNACK
 * sender. Most of the behaviour rests on the writer's proxy, which knows the next expected number:
 * a change is released only when all before it have arrived or are known not to come. Tests that
 * depend on elapsed time replace the clock before they build the reader and move it themselves.
 */
#include "rtps/entities/reader/stateful_reader.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <thread>
#include <vector>

#include "common/clock.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/reader/reader_test_util.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

using infrastructure::QosPolicyId;
using infrastructure::StatusKind;
using test_support::change;
using test_support::gap;
using test_support::heartbeat;
using test_support::kDataAvailable;
using test_support::kMatched;
using test_support::ReaderRig;
using test_support::sn;
using test_support::writer_guid;

constexpr std::uint32_t kLost = StatusKind::SAMPLE_LOST.to_bits();

// A scripted stream from one writer, out of order, with repair traffic in between.
TEST(StatefulReaderTest, ScriptedStreamIsReleasedInOrder) {
  // The clock and its override are declared before the rig, so they are in place when the reader
  // is built and are still there when it is destroyed.
  common::ManualClock clock;
  common::ScopedClockOverride use_clock(clock);
  ReaderRig rig;
  test_support::FakeAcknackSender acks;
  ASSERT_TRUE(rig.match(1));
  // Adding a proxy does not count as a match in the status; this separate call does. That is why
  // the current count at the end of the test is 1 and not 2.
  rig.reader->update_subscription_matched(1, types::InstanceHandle::from_guid(writer_guid(1)));

  ASSERT_TRUE(rig.reader->receive_change(change(2)));
  // With 2 already held, a range of 1 to 4 leaves 1, 3 and 4 missing. The request starts at 1, the
  // lowest missing number, and lists just those three.
  ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(1, 4), acks));
  EXPECT_TRUE(rig.delivered().empty());  // 1 is still missing
  ASSERT_EQ(acks.requests().size(), 1u);
  {
    const auto first = acks.requests()[0];
    EXPECT_EQ(first.count, 1u);
    EXPECT_EQ(first.reader_sn_state.bitmap_base, sn(1));
    EXPECT_EQ(test_support::numbers(first.reader_sn_state.to_vec()),
              (std::vector<std::int64_t>{1, 3, 4}));
    EXPECT_EQ(first.writer_guid, writer_guid(1));
    EXPECT_EQ(first.response_delay, rig.reader->heartbeat_response_delay());
  }

  ASSERT_TRUE(rig.reader->receive_change(change(1)));
  // Change 1 fills the hole, so the same call also releases 2, which had been waiting behind it.
  EXPECT_EQ(rig.delivered(), (std::vector<std::int64_t>{1, 2}));
  // 3 and 4 were never sent again; the writer gaps 3, then announces 5..6.
  ASSERT_TRUE(rig.reader->process_gap(writer_guid(1), gap(3, 4)));
  // Held back for now, because 4 and 5 are still outstanding.
  ASSERT_TRUE(rig.reader->receive_change(change(6)));
  clock.advance(std::chrono::seconds(1));
  ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(5, 6, 2), acks));
  // The HEARTBEAT starts at 5, so the writer no longer has 4 and it counts as lost. 3 is not
  // counted, since the GAP had already declared it irrelevant.
  EXPECT_EQ(rig.count_of(kLost), 1u);  // 4
  ASSERT_TRUE(rig.reader->receive_change(change(5)));
  EXPECT_EQ(rig.delivered(), (std::vector<std::int64_t>{1, 2, 5, 6}));
  EXPECT_EQ(rig.notified, (std::vector<std::int64_t>{1, 2, 5, 6}));
  // Outside a batch there is one report per change, even for 1 and 2, which were released by a
  // single call.
  EXPECT_EQ(rig.count_of(kDataAvailable), 4u);
  EXPECT_EQ(rig.stored(), (std::vector<std::int64_t>{1, 2, 5, 6}));
  // Released changes live on in the data reader's history alone; the reader keeps nothing once it
  // has handed them over.
  EXPECT_TRUE(rig.reader->changes().empty());
  EXPECT_EQ(acks.requests().back().count, 2u);
  // 6 is held and 4 has been given up, so 5 is the lowest number still missing.
  EXPECT_EQ(acks.requests().back().reader_sn_state.bitmap_base, sn(5));

  EXPECT_EQ(rig.reader->subscription_matched_status().current_count, 1);
}

// Within one thread batch (the changes of one received message) the data reader hears of the
// changes one by one, and of data being available once, when the batch ends; outside a batch,
// once per change. A message of a burst (it waited on the socket) tells of it at the end of the
// receive batch instead, once for all of the burst's messages.
TEST(StatefulReaderTest, BatchTellsDataAvailableOnceAtItsEnd) {
  ReaderRig rig;
  test_support::FakeAcknackSender acks;
  ASSERT_TRUE(rig.match(1));
  // Announcing 1 to 5 first tells the reader that the stream starts at 1, so the changes below are
  // released as they arrive and are not held.
  ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(1, 5), acks));
  {
    const ports::ThreadBatch batch;
    for (int n = 1; n <= 3; ++n) ASSERT_TRUE(rig.reader->receive_change(change(n)));
    EXPECT_EQ(rig.notified, (std::vector<std::int64_t>{1, 2, 3}));
    EXPECT_EQ(rig.count_of(kDataAvailable), 0u) << "waits for the batch's end";
  }
  EXPECT_EQ(rig.count_of(kDataAvailable), 1u);
  // A listener that takes what is there when told finds all of the batch.
  EXPECT_EQ(rig.delivered(), (std::vector<std::int64_t>{1, 2, 3}));

  ASSERT_TRUE(rig.reader->receive_change(change(4)));
  ASSERT_TRUE(rig.reader->receive_change(change(5)));
  // One report from the batch and one for each of the two changes received outside it make three.
  EXPECT_EQ(rig.count_of(kDataAvailable), 3u);

  ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(1, 9, 2), acks));
  ports::ReceiveBatch receive;
  // Marks the coming messages as part of a burst. Their own batches then end without a report and
  // leave it to the receive batch.
  receive.next_datagram(true);
  for (int n = 6; n <= 7; ++n) {
    const ports::ThreadBatch message;
    ASSERT_TRUE(rig.reader->receive_change(change(n)));
  }
  EXPECT_EQ(rig.count_of(kDataAvailable), 3u) << "a burst waits for the receive batch's end";
  // Changes 6 and 7 came in two messages, yet the flush adds a single report, from 3 to 4.
  receive.flush();
  EXPECT_EQ(rig.count_of(kDataAvailable), 4u);
  // The next message is no longer part of a burst, so the end of its own batch reports again: once
  // for 8 and 9 together.
  receive.next_datagram(false);
  {
    const ports::ThreadBatch message;
    ASSERT_TRUE(rig.reader->receive_change(change(8)));
    ASSERT_TRUE(rig.reader->receive_change(change(9)));
  }
  EXPECT_EQ(rig.count_of(kDataAvailable), 5u) << "past the burst, once per message";
  EXPECT_EQ(rig.delivered(), (std::vector<std::int64_t>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Changes that arrived before the first HEARTBEAT are delivered by it, not left waiting for a
// change the writer already sent.
TEST(StatefulReaderTest, HeartbeatReleasesChangesHeldBeforeIt) {
  ReaderRig rig;
  test_support::FakeAcknackSender acks;
  ASSERT_TRUE(rig.match(1));
  // Without a HEARTBEAT the reader cannot know whether the writer still has something before 7, so
  // both changes are held.
  ASSERT_TRUE(rig.reader->receive_change(change(7)));
  ASSERT_TRUE(rig.reader->receive_change(change(8)));
  EXPECT_TRUE(rig.delivered().empty());
  // A first number of 7 says that nothing earlier is to be had, which makes 7 the next expected
  // change and frees both.
  ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(7, 8), acks));
  EXPECT_EQ(rig.delivered(), (std::vector<std::int64_t>{7, 8}));
  EXPECT_EQ(rig.notified, (std::vector<std::int64_t>{7, 8}));
  ASSERT_EQ(acks.requests().size(), 1u);
  // A base of 9 with no bits set is a pure acknowledgement: everything below 9 is accounted for
  // and nothing is requested.
  EXPECT_EQ(acks.requests()[0].reader_sn_state.bitmap_base, sn(9));
  EXPECT_EQ(acks.requests()[0].reader_sn_state.num_bits, 0u);
}

// Two listening threads deliver one writer's changes: the cache still sees them in order.
TEST(StatefulReaderTest, ConcurrentDeliveryKeepsOrder) {
  ReaderRig rig;
  test_support::FakeAcknackSender acks;
  ASSERT_TRUE(rig.match(1));
  constexpr std::int64_t kCount = 2000;
  // The whole range is announced before the threads start, so the expected number is 1 whichever
  // thread gets in first.
  ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(1, kCount), acks));
  auto send = [&](std::int64_t from) {
    // Steps of two split the numbers into odd and even, so neither thread can get its changes
    // released without the other's. A failed ASSERT here leaves only this lambda, not the test.
    for (std::int64_t n = from; n <= kCount; n += 2) {
      ASSERT_TRUE(rig.reader->receive_change(change(n)));
    }
  };
  std::thread odd(send, 1);
  std::thread even(send, 2);
  odd.join();
  even.join();
  std::vector<std::int64_t> expected;
  for (std::int64_t n = 1; n <= kCount; ++n) expected.push_back(n);
  EXPECT_EQ(rig.delivered(), expected);
  // The change callback fills notified under this mutex. Only the number of calls is checked here;
  // the order is checked on the history above.
  std::lock_guard lock(rig.mutex);
  EXPECT_EQ(rig.notified.size(), static_cast<std::size_t>(kCount));
}

TEST(StatefulReaderTest, HeartbeatsAreTakenWhenNewOrLate) {
  common::ManualClock clock;
  common::ScopedClockOverride use_clock(clock);
  ReaderRig rig;
  test_support::FakeAcknackSender acks;
  ASSERT_TRUE(rig.match(1));
  // after is the time that passes before the HEARTBEAT is sent, and answered says whether it
  // should lead to a new request.
  struct Step {
    std::uint32_t count;
    std::chrono::milliseconds after;
    bool answered;
  };
  // A count is taken if it is ahead of the last one taken, or if enough time has passed since
  // then. After 5, a 4 that comes 100 ms later is ignored, but a repeated 6 after 250 ms is taken.
  // 0x80000006 is exactly 0x80000000 ahead of 6 and counts as behind. 0xfffffffe is behind 7 and
  // passes only through the 250 ms; 1 is then three ahead of it across the wrap.
  const Step steps[] = {{5, {}, true},
                        {5, {}, false},
                        {4, std::chrono::milliseconds(100), false},
                        {6, {}, true},
                        {6, std::chrono::milliseconds(250), true},
                        // half the range ahead is behind; counts wrap
                        {0x80000006u, {}, false},
                        {7, {}, true},
                        {0xfffffffeu, std::chrono::milliseconds(250), true},
                        {1, {}, true},
                        {0xfffffffdu, {}, false}};
  std::size_t answered = 0;
  for (const Step& step : steps) {
    clock.advance(step.after);
    // Change 1 is never sent, so each HEARTBEAT that is taken asks for it again and the number of
    // requests shows which were taken. An ignored one still returns success.
    ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(1, 1, step.count), acks));
    answered += step.answered ? 1 : 0;
    EXPECT_EQ(acks.requests().size(), answered) << step.count;
  }
}

// A proxy built without a status cell still reports its lost samples to the reader's listener.
TEST(StatefulReaderTest, LostSamplesReachTheReadersListener) {
  ReaderRig rig;
  test_support::FakeAcknackSender acks;
  ASSERT_TRUE(rig.reader->matched_writer_add(test_support::make_proxy(2)));
  ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(2), heartbeat(1, 2, 1, 2), acks));
  // 1 and 2 were announced but never arrived, and the writer now starts at 3, so both are lost.
  // Each is reported by a call of its own.
  ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(2), heartbeat(3, 3, 2, 2), acks));
  EXPECT_EQ(rig.count_of(kLost), 2u);
}

TEST(StatefulReaderTest, UnmatchedWriterIsRefused) {
  ReaderRig rig;
  test_support::FakeAcknackSender acks;
  auto data = rig.reader->receive_change(change(1, 9));
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().code(), RtpsErrorCode::MatchedEntityNotFound);
  EXPECT_EQ(data.error().message(), "Matched remote entity not found");
  // HEARTBEAT and GAP are refused in the same way, and the HEARTBEAT must not cause an ACKNACK to
  // a writer the reader does not know.
  EXPECT_FALSE(rig.reader->process_heartbeat(writer_guid(9), heartbeat(1, 1), acks));
  EXPECT_FALSE(rig.reader->process_gap(writer_guid(9), gap(1, 2)));
  EXPECT_TRUE(acks.requests().empty());
}

TEST(StatefulReaderTest, MatchingKeepsProxiesAndCountsMatches) {
  ReaderRig rig;
  ASSERT_TRUE(rig.match(1));
  // A second proxy for the same writer is refused; the first keeps its bookkeeping.
  {
    test_support::FakeAcknackSender acks;
    // Moves the expected number of writer 1 to 4, a mark that a replacement proxy would not carry.
    // The lookup after the refused match checks that it survived.
    ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(4, 6), acks));
  }
  EXPECT_FALSE(rig.match(1));
  ASSERT_TRUE(rig.reader->matched_writer_lookup(writer_guid(1)));
  EXPECT_EQ(rig.reader->matched_writer_lookup(writer_guid(1))->expected_sn(), sn(4));

  ASSERT_TRUE(rig.match(2));
  ASSERT_TRUE(rig.match(3));
  EXPECT_EQ(rig.reader->matched_writer_guids(),
            (std::vector<types::Guid>{writer_guid(1), writer_guid(2), writer_guid(3)}));

  // Removing the first moves the last into its place.
  auto removed = rig.reader->matched_writer_remove(writer_guid(1));
  // Two levels of result: the call succeeded, and the bool inside says that a proxy was really
  // removed. For the unknown writer below, the same call succeeds with false.
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_EQ(rig.reader->matched_writer_guids(),
            (std::vector<types::Guid>{writer_guid(3), writer_guid(2)}));
  EXPECT_FALSE(rig.reader->has_matched_writer(writer_guid(1)));

  const std::size_t notified = rig.count_of(kMatched);
  auto unknown = rig.reader->matched_writer_remove(writer_guid(7));
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);
  // Removing a writer that was never matched must not tell the listener about a change that did
  // not happen.
  EXPECT_EQ(rig.count_of(kMatched), notified);

  auto data = rig.reader->matched_publication_data(writer_guid(7));
  ASSERT_FALSE(data);
  EXPECT_EQ(data.error().code(), RtpsErrorCode::MatchedEntityNotFound);
  EXPECT_EQ(data.error().message(), "");
  EXPECT_TRUE(rig.reader->matched_publication_data(writer_guid(2)));
}

TEST(StatefulReaderTest, MatchedStatusCountsAndResetsItsChanges) {
  ReaderRig rig;
  rig.reader->update_subscription_matched(1, types::InstanceHandle::from_guid(writer_guid(1)));
  rig.reader->update_subscription_matched(1, types::InstanceHandle::from_guid(writer_guid(2)));
  ASSERT_TRUE(rig.match(1));
  // Removal does lower the status by itself, unlike adding a proxy, and names the removed writer
  // as the last publication.
  ASSERT_TRUE(*rig.reader->matched_writer_remove(writer_guid(1)));

  const auto last = rig.last_status<infrastructure::SubscriptionMatchedStatus>(kMatched);
  // Two updates bring both counts to 2. The removal takes only the current one down to 1, since
  // the total never falls, so its report carries changes of -1 and 0.
  EXPECT_EQ(last.total_count, 2);
  EXPECT_EQ(last.current_count, 1);
  EXPECT_EQ(last.current_count_change, -1);
  EXPECT_EQ(last.total_count_change, 0);
  EXPECT_EQ(last.last_publication_handle, types::InstanceHandle::from_guid(writer_guid(1)));
  // Reporting to the listener used up the changes, so the status read afterwards has its counts
  // but no changes.
  const auto held = rig.reader->subscription_matched_status();
  EXPECT_EQ(held.total_count_change, 0);
  EXPECT_EQ(held.current_count_change, 0);
}

TEST(StatefulReaderTest, IncompatibleQosCountsPerPolicy) {
  ReaderRig rig;
  const std::uint32_t kind = StatusKind::REQUESTED_INCOMPATIBLE_QOS.to_bits();
  for (QosPolicyId id :
       {QosPolicyId::Reliability, QosPolicyId::Reliability, QosPolicyId::Durability}) {
    // Each update is reported at once and the change is then reset, so every report says 1 while
    // the total climbs to 3.
    rig.reader->update_requested_incompatible_qos(id);
    EXPECT_EQ(
        rig.last_status<infrastructure::RequestedIncompatibleQosStatus>(kind).total_count_change,
        1);
  }
  const auto status = rig.reader->requested_incompatible_qos_status();
  EXPECT_EQ(status.total_count, 3);
  EXPECT_EQ(status.last_policy_id, QosPolicyId::Durability);
  EXPECT_EQ(status.policies, (std::vector<infrastructure::QosPolicyCount>{
                                 {QosPolicyId::Reliability, 2}, {QosPolicyId::Durability, 1}}));

  // Type mismatches have a counter of their own and do not add to the QoS one.
  rig.reader->update_requested_incompatible_type();
  rig.reader->update_requested_incompatible_type();
  EXPECT_EQ(rig.reader->requested_incompatible_type_status().total_count, 2);
  EXPECT_EQ(rig.count_of(StatusKind::REQUESTED_INCOMPATIBLE_TYPE.to_bits()), 2u);
}

// A listener may call back into the reader: it runs after every lock is released.
TEST(StatefulReaderTest, ListenersMayCallBackIntoTheReader) {
  common::ManualClock clock;
  common::ScopedClockOverride use_clock(clock);
  ReaderRig rig;
  ASSERT_TRUE(rig.match(1));
  std::vector<std::size_t> seen_publications;
  rig.on_status = [&](std::uint32_t kind) {
    // Each of these takes one of the reader's locks.
    seen_publications.push_back(rig.reader->matched_writer_guids().size());
    (void)rig.reader->matched_publication_data(writer_guid(1));
    (void)rig.reader->changes();
    (void)rig.reader->subscription_matched_status();
    if (kind == kMatched) (void)rig.reader->has_matched_writer(writer_guid(1));
  };

  // Runs on another thread so that a deadlock shows up as a timeout and does not hang the test
  // program.
  auto run = std::async(std::launch::async, [&] {
    test_support::FakeAcknackSender acks;
    (void)rig.reader->process_heartbeat(writer_guid(1), heartbeat(1, 2), acks);
    clock.advance(std::chrono::seconds(1));
    (void)rig.reader->process_heartbeat(writer_guid(1), heartbeat(3, 4, 2), acks);  // 2 lost
    (void)rig.reader->receive_change(change(3));
    rig.reader->update_subscription_matched(1, types::InstanceHandle::from_guid(writer_guid(1)));
    rig.reader->update_requested_incompatible_qos(QosPolicyId::Reliability);
    (void)rig.reader->matched_writer_remove(writer_guid(1));
  });
  if (run.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
    ADD_FAILURE() << "a listener calling back into the reader deadlocked";
    // Returning would not help: the future from std::async waits for its task when destroyed,
    // which would block forever on a deadlock. Only leaving the process gets past it.
    std::_Exit(1);
  }
  // 1 and 2 never arrived before the second HEARTBEAT moved the start to 3. In the list below the
  // last size is 0 because the proxy is already gone when its removal is reported.
  EXPECT_EQ(rig.count_of(kLost), 2u);
  // lost x2, data available, matched, incompatible qos, matched (removal)
  EXPECT_EQ(seen_publications, (std::vector<std::size_t>{1, 1, 1, 1, 1, 0}));
}

// An immediate answer carries where the writer is reached; a delayed one is built from the
// proxy when it is due and carries no locators.
TEST(StatefulReaderTest, OnlyAnImmediateAcknackRequestCarriesLocators) {
  const std::vector<types::Locator> unicast{types::Locator::from_ipv4(1, {127, 0, 0, 1}, 7411)};
  const std::vector<types::Locator> multicast{types::Locator::from_ipv4(1, {239, 255, 0, 1}, 7401)};
  struct Case {
    infrastructure::Duration delay;
    bool carries_locators;
  };
  for (const Case& c : {Case{{0, 0}, true}, Case{{0, 5'000'000}, false}}) {
    SCOPED_TRACE(c.delay.nanosec);
    infrastructure::qos::DataReaderQos qos;
    // Has to be set before the rig is built, since the reader copies its timing from the QoS on
    // construction.
    qos.reader_reliability_extension.heartbeat_response_delay = c.delay;
    ReaderRig rig(qos);
    test_support::FakeAcknackSender acks;
    // The proxy is built by hand because those from rig.match have no locators, which would make
    // the two cases look alike.
    ASSERT_TRUE(rig.reader->matched_writer_add(
        WriterProxy(writer_guid(1), unicast, multicast, {}, rig.reader->status_listener())));
    ASSERT_TRUE(rig.reader->process_heartbeat(writer_guid(1), heartbeat(1, 2), acks));
    // The fake sender records the request at once in both cases; the delay is only a value carried
    // in it, so nothing has to be waited for.
    ASSERT_EQ(acks.requests().size(), 1u);
    const auto request = acks.requests()[0];
    EXPECT_EQ(request.unicast_locator_list,
              c.carries_locators ? unicast : std::vector<types::Locator>{});
    EXPECT_EQ(request.multicast_locator_list,
              c.carries_locators ? multicast : std::vector<types::Locator>{});
  }
}

TEST(StatefulReaderTest, TimingComesFromTheQos) {
  infrastructure::qos::DataReaderQos qos;
  qos.reader_reliability_extension.heartbeat_response_delay = infrastructure::kDurationInfinite;
  qos.reader_reliability_extension.nack_frag_response_delay = {0, 5'000'000};
  qos.reader_reliability_extension.nack_frag_retry_delay = {0, 200'000'000};
  qos.reader_reliability_extension.nack_frag_max_retries = 7;
  ReaderRig rig(qos);
  EXPECT_EQ(rig.reader->heartbeat_response_delay(), (types::RtpsDuration{0x7fffffff, 0xffffffff}));
  // RTPS fractions count in units of 1/2^32 second: 5 ms is 21474836.48 units, stored as
  // 0x147ae14, and 200 ms is 858993459.2 units, stored as 0x33333333.
  EXPECT_EQ(rig.reader->nack_frag_response_delay(), (types::RtpsDuration{0, 0x147ae14}));
  EXPECT_EQ(rig.reader->nack_frag_retry_delay(), (types::RtpsDuration{0, 0x33333333}));
  EXPECT_EQ(rig.reader->nack_frag_max_retries(), 7u);
  EXPECT_EQ(rig.reader->debug_string().rfind("StatefulReader: ", 0), 0u);

  // A new QoS is kept, the copied timing is not.
  qos.reader_reliability_extension.heartbeat_response_delay = {1, 0};
  // get_qos returns the new value afterwards, but the delay used for answers stays the one taken
  // at construction.
  ASSERT_TRUE(rig.reader->set_qos(qos));
  EXPECT_EQ(rig.reader->get_qos()->reader_reliability_extension.heartbeat_response_delay,
            (infrastructure::Duration{1, 0}));
  EXPECT_EQ(rig.reader->heartbeat_response_delay(), (types::RtpsDuration{0x7fffffff, 0xffffffff}));
}

TEST(RtpsDurationTest, ConvertsQosDurations) {
  struct Case {
    infrastructure::Duration in;
    types::RtpsDuration out;
  };
  // Fractions are rounded to the nearest unit: 80 ms is 343597383.68 units and becomes 343597384.
  // 1'500'000'000 ns first gives up a whole second, leaving half a second, 0x80000000. A
  // nanosecond field of 0xffffffff is passed through as it is, without carry or scaling, even when
  // the seconds are only 3.
  const Case cases[] = {
      {{0, 0}, {0, 0}},
      {{1, 500'000'000}, {1, 0x80000000}},
      {{0, 80'000'000}, {0, 343597384}},
      {{0, 999'999'999}, {0, 4294967292u}},
      {{0, 1'500'000'000}, {1, 0x80000000}},  // carried before converting
      {infrastructure::kDurationInfinite, {0x7fffffff, 0xffffffff}},
      {{3, 0xffffffff}, {3, 0xffffffff}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(endpoint::to_rtps_duration(c.in), c.out) << c.in.sec << " " << c.in.nanosec;
  }
}

}  // namespace
}  // namespace zorvane::rtps::entities::reader
