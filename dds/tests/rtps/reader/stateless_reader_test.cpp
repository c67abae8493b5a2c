/*
 * Feeds numbered changes from matched writers into a best-effort reader and checks what it lets
 * through and whom it tells. A change goes into receive_change, is checked against its own
 * writer's expected_sn, is stored, and then reaches the status listener and the change listener,
 * or the events object when one is set. A writer must be matched before its changes are accepted,
 * so the tests call match or matched_writer_add first. The rig gathers delivered numbers, statuses
 * and notifications across a whole test, so counts add up over its steps.
 */
#include "rtps/entities/reader/stateless_reader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "rtps/entities/ports/thread_batch.hpp"
#include "rtps/reader/reader_test_util.hpp"

namespace zorvane::rtps::entities::reader {
namespace {

using test_support::change;
using test_support::kDataAvailable;
using test_support::kMatched;
using test_support::StatelessRig;
using test_support::writer_guid;

// One row of the stream table: received is fed in this order and delivered is what must come
// through. delivered may not be empty, because the test calls back() on it.
struct StreamCase {
  std::string name;
  std::vector<std::int64_t> received;
  std::vector<std::int64_t> delivered;
};

// One writer's numbers as they arrive: any first number is taken, later ones only when they
// are above every number taken before.
TEST(StatelessReaderTest, TakesGapsButNeverGoesBack) {
  const std::vector<StreamCase> cases = {
      {"in order", {1, 2, 3}, {1, 2, 3}},
      {"first number is high",
       {1'000'000'000'000, 1, 1'000'000'000'001},
       {1'000'000'000'000, 1'000'000'000'001}},
      {"older and equal dropped, gap skipped for good", {7, 5, 7, 9, 8, 10}, {7, 9, 10}},
      {"first number is 0", {0, 0, 1}, {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatelessRig rig;
    ASSERT_TRUE(rig.match(1));
    // A dropped number still returns success. With {7, 5, 7} all three calls succeed though one
    // change is delivered, so callers can't tell a drop from a delivery by the result.
    for (std::int64_t n : c.received) ASSERT_TRUE(rig.reader->receive_change(change(n)));
    EXPECT_EQ(rig.delivered(), c.delivered);
    EXPECT_EQ(rig.notified, c.delivered);
    EXPECT_EQ(rig.count_of(kDataAvailable), c.delivered.size());
    // Delivered numbers are found in the rig's stored() while the reader's own changes() stays
    // empty, which is why both are checked.
    EXPECT_EQ(rig.stored(), c.delivered);
    EXPECT_TRUE(rig.reader->changes().empty());
    // The expected number is one past the last number taken. For {7, 5, 7, 9, 8, 10} it goes 8, 8,
    // 8, 10, 10, 11, and 11 is 10 + 1.
    EXPECT_EQ(rig.reader->matched_writer_lookup(writer_guid(1))->expected_sn,
              test_support::sn(c.delivered.back() + 1));
  }
}

TEST(StatelessReaderTest, EachWriterHasItsOwnExpectedNumber) {
  StatelessRig rig;
  ASSERT_TRUE(rig.match(1));
  ASSERT_TRUE(rig.match(2));
  ASSERT_TRUE(rig.reader->receive_change(change(9, 1)));
  // Number 1 from writer 2 is taken although writer 1 already stands at 10, which a counter shared
  // by both writers would not allow.
  ASSERT_TRUE(rig.reader->receive_change(change(1, 2)));
  ASSERT_TRUE(rig.reader->receive_change(change(2, 1)));  // dropped: writer 1 is past 9
  EXPECT_EQ(rig.delivered(), (std::vector<std::int64_t>{9, 1}));
}

TEST(StatelessReaderTest, ChangeOfUnmatchedWriterIsRefused) {
  StatelessRig rig;
  ASSERT_TRUE(rig.match(1));
  // The second argument of change is the writer, so this is number 1 of writer 2, which was not
  // matched. Unlike an old number, it is reported as an error.
  auto result = rig.reader->receive_change(change(1, 2));
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), RtpsErrorCode::MatchedEntityNotFound);
  EXPECT_EQ(result.error().message(), "Matched remote entity not found");
  EXPECT_TRUE(rig.delivered().empty());
  EXPECT_TRUE(rig.notified.empty());
}

// The data-available status comes before the change listener, and neither runs with a lock of
// the reader held: both call back into it.
TEST(StatelessReaderTest, ListenersRunInOrderWithoutLocksHeld) {
  StatelessRig rig;
  ASSERT_TRUE(rig.match(1));
  std::vector<std::string> events;
  rig.on_status = [&](std::uint32_t kind) {
    if (kind != kDataAvailable) return;
    // Asking the reader from inside the callback is the lock check: with a non-recursive lock
    // still held, this call would hang. A "?" in the events would mean that the writer was not
    // found.
    events.push_back(rig.reader->has_matched_writer(writer_guid(1)) ? "available" : "?");
  };
  rig.reader->set_change_listener(
      std::make_shared<const endpoint::ChangeCallback>([&](history::SharedCacheChange c) {
        // The stored count is read during the call, so "change 1 of 1" proves that the change is
        // stored before its listener hears of it.
        events.push_back("change " + std::to_string(c->sequence_number.value()) + " of " +
                         std::to_string(rig.stored().size()));
      }));
  ASSERT_TRUE(rig.reader->receive_change(change(1)));
  ASSERT_TRUE(rig.reader->receive_change(change(2)));
  EXPECT_EQ(events,
            (std::vector<std::string>{"available", "change 1 of 1", "available", "change 2 of 2"}));
}

// The status and change listeners are read together for each change: replacing one keeps the
// other, the lost-sample cell follows the status listener, a listener replaced from inside its
// own call still lets that change reach the change listener, and a replaced one is released.
TEST(StatelessReaderTest, ReplacingOneListenerKeepsTheOther) {
  // The settings of a step are applied before its one change is sent. A status such as "S1>S2" is
  // a listener S1 that installs S2 while it is being called; change has no such form.
  struct Step {
    std::string status;  // "" keeps it, "-" clears it
    std::string change;
    std::vector<std::string> heard;  // by the change delivered after the step
  };
  struct ListenerCase {
    std::string name;
    std::vector<Step> steps;
  };
  const std::vector<ListenerCase> cases = {
      {"status replaced", {{"S2", "", {"S2", "C1 1"}}, {"", "", {"S2", "C1 2"}}}},
      {"change replaced", {{"", "C2", {"S1", "C2 1"}}, {"S3", "", {"S3", "C2 2"}}}},
      {"both cleared, then one set", {{"-", "-", {}}, {"", "C3", {"C3 2"}}}},
      {"status replaced from inside itself",
       {{"S1>S2", "", {"S1", "C1 1"}}, {"", "", {"S2", "C1 2"}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatelessRig rig;
    ASSERT_TRUE(rig.match(1));
    std::vector<std::string> heard;
    std::weak_ptr<const endpoint::StatusCallback> replaced_status;
    // A std::function is needed because the lambda calls itself to build the listener named after
    // the ">". The listeners refer to heard, rig and status_of by reference, so they may be called
    // only while those live.
    std::function<std::shared_ptr<const endpoint::StatusCallback>(std::string)> status_of;
    status_of = [&](std::string name) {
      return std::make_shared<const endpoint::StatusCallback>(
          [&, name](std::uint32_t kind, endpoint::StatusSnapshot) {
            if (kind != kDataAvailable) return;
            heard.push_back(name.substr(0, 2));
            // For "S1>S2", substr(0, 2) gives "S1" to record and substr(3) gives "S2" to install.
            // This replaces the listener that is still running.
            if (name.size() > 2) rig.reader->set_listener(status_of(name.substr(3)));
          });
    };
    const auto change_of = [&](std::string name) {
      return std::make_shared<const endpoint::ChangeCallback>(
          [&heard, name](history::SharedCacheChange change) {
            heard.push_back(name + " " + std::to_string(change->sequence_number.value()));
          });
    };
    auto first_status = status_of("S1");
    // The weak pointer watches the listener without keeping it alive, and the move below leaves
    // the test no strong reference. A copy kept here would make the expired() check at the end
    // fail.
    replaced_status = first_status;
    rig.reader->set_listener(std::move(first_status));
    rig.reader->set_change_listener(change_of("C1"));
    std::int64_t sn = 0;
    for (const Step& step : c.steps) {
      // "-" has length 1 and "" has length 0, so neither passes the length checks below: "-" only
      // clears, and "" changes nothing.
      if (step.status == "-") rig.reader->set_listener(nullptr);
      if (step.change == "-") rig.reader->set_change_listener(nullptr);
      if (step.status.size() == 2) rig.reader->set_listener(status_of(step.status));
      if (step.status.size() > 2) {
        rig.reader->set_listener(status_of(step.status));
        // The nested listener is the one that the next change replaces, so the watch moves from
        // the first listener to this one.
        replaced_status = *rig.reader->status_listener()->lock();
      }
      if (step.change.size() == 2) rig.reader->set_change_listener(change_of(step.change));
      heard.clear();
      // sn keeps rising across the steps of a case, because a repeated number would be dropped and
      // no listener would hear it.
      ASSERT_TRUE(rig.reader->receive_change(change(++sn)));
      EXPECT_EQ(heard, step.heard);
    }
    // The proxies' cell holds the status listener that heard the last change; the replaced
    // one is gone.
    const auto& last = c.steps.back().heard;
    // A status name comes first in heard when there is a status listener. After "both cleared,
    // then one set" the list is {"C3 2"}, so the cell must be empty.
    const bool has_status = !last.empty() && last[0][0] == 'S';
    heard.clear();
    // The pointer is copied out in the initializer, so the temporary returned by lock() is gone
    // before the listener runs. The null snapshot is fine because these listeners ignore it.
    if (const auto cell = *rig.reader->status_listener()->lock()) (*cell)(kDataAvailable, nullptr);
    EXPECT_EQ(heard, has_status ? std::vector<std::string>{last[0]} : std::vector<std::string>{});
    EXPECT_TRUE(replaced_status.expired());
  }
}

// Events, once set, hear DATA_AVAILABLE and the changes in place of both listeners, still
// with no lock of the reader held: each change says it at once, or a batch keeps it and says
// it once at its end; the rarer statuses still reach the status listener; cleared, the
// listeners hear again, and replaced events are released.
TEST(StatelessReaderTest, EventsTakeTheDeliveryRoadOverTheListeners) {
  // Records calls through plain pointers, which lets the const methods append to heard. Both
  // pointers must be set before the first change arrives, and rig and heard must outlive the
  // recorder.
  struct Recorder final : endpoint::ReaderEvents {
    StatelessRig* rig;
    std::vector<std::string>* heard;
    void on_data_available() const override { heard->push_back("available"); }
    void on_change(const history::SharedCacheChange& change, bool data_available) const override {
      const bool unlocked = rig->reader->has_matched_writer(writer_guid(1));
      heard->push_back(std::string(data_available ? "available+" : "") + "change " +
                       std::to_string(change->sequence_number.value()) + (unlocked ? "" : " ?"));
    }
  };
  StatelessRig rig;
  ASSERT_TRUE(rig.match(1));
  std::vector<std::string> heard;
  auto events = std::make_shared<Recorder>();
  events->rig = &rig;
  events->heard = &heard;
  const std::weak_ptr<const endpoint::ReaderEvents> watched = events;
  // Moved in so that the test keeps only the weak pointer; otherwise clearing the events could not
  // make it expire.
  rig.reader->set_events(std::move(events));

  ASSERT_TRUE(rig.reader->receive_change(change(1)));
  {
    // The inner braces end the batch before heard is compared. Changes 2 and 3 arrive without the
    // availability flag, and the single "available" follows when batch is destroyed.
    const ports::ThreadBatch batch;
    ASSERT_TRUE(rig.reader->receive_change(change(2)));
    ASSERT_TRUE(rig.reader->receive_change(change(3)));
  }
  EXPECT_EQ(heard,
            (std::vector<std::string>{"available+change 1", "change 2", "change 3", "available"}));
  EXPECT_EQ(rig.count_of(kDataAvailable), 0u);
  EXPECT_TRUE(rig.notified.empty());
  // Matching alone raised no status here: the one kMatched counted below comes from this call, and
  // it arrives while the events are still set.
  rig.reader->update_subscription_matched(1, types::InstanceHandle::from_guid(writer_guid(1)));
  EXPECT_EQ(rig.count_of(kMatched), 1u);

  rig.reader->set_events(nullptr);
  EXPECT_TRUE(watched.expired());
  heard.clear();
  ASSERT_TRUE(rig.reader->receive_change(change(4)));
  EXPECT_TRUE(heard.empty());
  EXPECT_EQ(rig.count_of(kDataAvailable), 1u);
  // Only 4 is listed, since changes 1 to 3 went to the events and are not replayed to the
  // listeners afterwards.
  EXPECT_EQ(rig.notified, (std::vector<std::int64_t>{4}));
}

TEST(StatelessReaderTest, MatchingKeepsLightRecords) {
  StatelessRig rig;
  zorvane::builtin::topic::PublicationBuiltinTopicData data;
  data.topic_name = "Square";
  ASSERT_TRUE(rig.reader->matched_writer_add(MatchedWriterInfo(writer_guid(1), data)));
  ASSERT_TRUE(rig.reader->receive_change(change(5)));
  // A second record for the same writer is dropped; the first keeps its bookkeeping.
  EXPECT_FALSE(rig.reader->matched_writer_add(MatchedWriterInfo(writer_guid(1), {})));
  // 6 is 5 + 1 from the change taken before the second add. A fresh record would have lost both
  // this number and the topic name.
  EXPECT_EQ(rig.reader->matched_writer_lookup(writer_guid(1))->expected_sn, test_support::sn(6));
  EXPECT_EQ(rig.reader->matched_publication_data(writer_guid(1))->topic_name, "Square");

  auto unknown = rig.reader->matched_publication_data(writer_guid(9));
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code(), RtpsErrorCode::MatchedEntityNotFound);
  // The code matches that of a refused change, but here the message is empty, so tell these cases
  // apart by code and not by text.
  EXPECT_EQ(unknown.error().message(), "");
  EXPECT_FALSE(rig.reader->matched_writer_lookup(writer_guid(9)));

  ASSERT_TRUE(rig.match(2));
  ASSERT_TRUE(rig.match(3));
  EXPECT_EQ(rig.reader->matched_writer_remove(writer_guid(1)), true);
  // Removal does not keep the matching order: 1, 2, 3 becomes 3, 2, with the last writer in the
  // freed place.
  EXPECT_EQ(rig.reader->matched_writer_guids(), (std::vector{writer_guid(3), writer_guid(2)}));
  EXPECT_FALSE(rig.reader->has_matched_writer(writer_guid(1)));

  // Matched again, the writer starts afresh.
  ASSERT_TRUE(rig.match(1));
  // Number 1 would have been dropped under the old record, which expected 6. It is taken because
  // removal discarded that record.
  ASSERT_TRUE(rig.reader->receive_change(change(1)));
  EXPECT_EQ(rig.delivered(), (std::vector<std::int64_t>{5, 1}));
}

TEST(StatelessReaderTest, MatchedStatusFollowsMatchingAndRemoval) {
  StatelessRig rig;
  for (std::uint8_t w : {1, 2}) {
    ASSERT_TRUE(rig.match(w));
    rig.reader->update_subscription_matched(1, types::InstanceHandle::from_guid(writer_guid(w)));
  }
  EXPECT_EQ(rig.reader->matched_writer_remove(writer_guid(9)), false);
  EXPECT_EQ(rig.count_of(kMatched), 2u);  // an unknown writer touches no status

  EXPECT_EQ(rig.reader->matched_writer_remove(writer_guid(1)), true);
  ASSERT_EQ(rig.count_of(kMatched), 3u);
  const auto last = rig.last_status<infrastructure::SubscriptionMatchedStatus>(kMatched);
  // total_count stays at 2 because it counts matches ever made, while current_count falls from 2
  // to 1 and its change is -1.
  EXPECT_EQ(last.total_count, 2);
  EXPECT_EQ(last.current_count, 1);
  EXPECT_EQ(last.total_count_change, 0);
  EXPECT_EQ(last.current_count_change, -1);
  EXPECT_EQ(last.last_publication_handle, types::InstanceHandle::from_guid(writer_guid(1)));
  // The listener's snapshot carried -1, yet a later read gives 0: the change counts are relative
  // to the last report.
  EXPECT_EQ(rig.reader->subscription_matched_status().current_count_change, 0);
}

TEST(StatelessReaderTest, TimingValuesAreFixedWhateverTheQos) {
  infrastructure::qos::DataReaderQos qos;
  // 3 retries and a 7 second delay differ from the fixed values expected below, so a reader that
  // took them from the QoS would fail.
  qos.reader_reliability_extension.nack_frag_max_retries = 3;
  qos.reader_reliability_extension.heartbeat_response_delay = {7, 0};
  StatelessRig rig(qos);
  const auto& reader = *rig.reader;
  EXPECT_EQ(reader.heartbeat_response_delay(), (types::RtpsDuration{0, 500000000}));
  EXPECT_EQ(reader.heartbeat_suppression_duration(), (types::RtpsDuration{0, 0}));
  EXPECT_EQ(reader.nack_frag_response_delay(), (types::RtpsDuration{0, 0x147ae14}));
  EXPECT_EQ(reader.nack_frag_retry_delay(), (types::RtpsDuration{0, 0x33333333}));
  EXPECT_EQ(reader.nack_frag_max_retries(), 10u);
  // The QoS itself is still kept and replaced.
  EXPECT_EQ(reader.get_qos()->reader_reliability_extension.nack_frag_max_retries, 3u);
}

TEST(StatelessReaderTest, IdentityAndDebugForm) {
  StatelessRig rig;
  EXPECT_EQ(rig.reader->debug_string(),
            "StatelessReader: " + types::debug_string(test_support::reader_guid()));
  EXPECT_EQ(rig.reader->reliability_level(), endpoint::ReliabilityKind::BestEffort);
  // Held as the base type so that the casts below test the object's runtime type: it must be a
  // StatelessReader and not a StatefulReader.
  std::shared_ptr<RtpsReader> as_reader = rig.reader;
  EXPECT_NE(dynamic_cast<StatelessReader*>(as_reader.get()), nullptr);
  EXPECT_EQ(dynamic_cast<StatefulReader*>(as_reader.get()), nullptr);
}

}  // namespace
}  // namespace zorvane::rtps::entities::reader
