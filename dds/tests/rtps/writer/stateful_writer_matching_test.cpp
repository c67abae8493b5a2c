/*
 * Checks how a stateful writer keeps its list of matched readers and reports status changes to its
 * listener. Adding a reader only changes the list, and the caller reports the match with a
 * separate update call, whereas removing a matched reader reports by itself. Each report carries
 * running totals plus the change since the previous report, which then returns to zero. The last
 * two tests cover the listener call itself: it runs with the writer's locks released, and an
 * exception from it does not reach the caller.
 */
#include <any>
#include <chrono>
#include <cstdint>
#include <future>
#include <mutex>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/status_kind.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using infrastructure::OfferedIncompatibleQosStatus;
using infrastructure::PublicationMatchedStatus;
using infrastructure::QosPolicyCount;
using infrastructure::QosPolicyId;
using infrastructure::StatusKind;

using test::StatusLog;

TEST(StatefulWriterMatching, AddLookupAndRemove) {
  auto writer = test::make_writer();
  EXPECT_TRUE(writer->matched_reader_add(test::user_proxy(*writer, 1)));
  EXPECT_TRUE(writer->matched_reader_add(test::user_proxy(*writer, 2)));
  EXPECT_TRUE(writer->matched_reader_add(test::user_proxy(*writer, 3)));

  // The second proxy differs from the stored one in is_active, so the lookup after it shows that a
  // rejected add leaves the stored proxy untouched instead of overwriting it.
  auto again = test::user_proxy(*writer, 2);
  again.is_active = false;
  EXPECT_FALSE(writer->matched_reader_add(again)) << "the same GUID is matched once";
  EXPECT_TRUE(writer->matched_reader_lookup(test::reader_guid(2))->is_active);

  EXPECT_TRUE(writer->has_matched_reader(test::reader_guid(1)));
  EXPECT_FALSE(writer->has_matched_reader(test::reader_guid(9)));
  EXPECT_FALSE(writer->matched_reader_lookup(test::reader_guid(9)).has_value());

  auto missing = writer->matched_subscription_data(test::reader_guid(9));
  ASSERT_FALSE(missing.has_value());
  // An unknown reader is an error value with its own code and an empty message, not an exception.
  EXPECT_EQ(missing.error().code(), RtpsErrorCode::MatchedEntityNotFound);
  EXPECT_EQ(missing.error().message(), "");
  EXPECT_EQ(writer->matched_subscription_data(test::reader_guid(3))->endpoint_guid,
            test::reader_guid(3));

  // The last reader takes the removed one's place.
  EXPECT_EQ(writer->matched_reader_remove(test::reader_guid(1)), true);
  // From readers 1, 2, 3 the list becomes 3, 2, so callers cannot rely on match order once a
  // reader has been removed.
  EXPECT_EQ(writer->matched_reader_guids(),
            (std::vector<types::Guid>{test::reader_guid(3), test::reader_guid(2)}));
}

// The protocol logic reaches one matched reader under the list's lock, or works on a copy.
TEST(StatefulWriterMatching, ActsOnOneReaderOrOnASnapshot) {
  auto writer = test::make_writer();
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  writer->matched_reader_add(test::user_proxy(*writer, 2));

  // The callback gets the stored proxy by reference, so its edit is still there in the lookup that
  // follows. The return value tells whether the reader was found.
  EXPECT_TRUE(writer->with_matched_reader(test::reader_guid(2), [&](ReaderProxy& proxy) {
    proxy.set_requested_changes({types::SequenceNumber{0, 5}});
  }));
  EXPECT_EQ(writer->matched_reader_lookup(test::reader_guid(2))->requested_changes,
            (std::vector<types::SequenceNumber>{types::SequenceNumber{0, 5}}));
  bool ran = false;
  // For an unknown reader the callback is not run, and false is the only sign of it.
  EXPECT_FALSE(
      writer->with_matched_reader(test::reader_guid(9), [&](ReaderProxy&) { ran = true; }));
  EXPECT_FALSE(ran);

  auto snapshot = writer->matched_readers_snapshot();
  ASSERT_EQ(snapshot.size(), 2u);
  EXPECT_EQ(snapshot[0].remote_reader_guid, test::reader_guid(1));
  // Edits the copy only; the list inside the writer must still show no requested changes for
  // reader 1.
  snapshot[0].set_requested_changes({types::SequenceNumber{0, 1}});
  EXPECT_TRUE(writer->matched_reader_lookup(test::reader_guid(1))->requested_changes.empty())
      << "a snapshot is a copy";
}

TEST(StatefulWriterStatuses, MatchedCountsAcrossMatchAndUnmatch) {
  StatusLog log;
  auto writer = test::make_writer(test::fresh_prefix(), log.listener());
  const auto h1 = types::InstanceHandle::from_guid(test::reader_guid(1));
  const auto h2 = types::InstanceHandle::from_guid(test::reader_guid(2));
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  // Adding the reader reported nothing, so this call is what raises the counts and reaches the
  // listener. Leaving it out would make the later removal lower a count that was never raised.
  writer->update_publication_matched(1, h1);
  writer->matched_reader_add(test::user_proxy(*writer, 2));
  writer->update_publication_matched(1, h2);

  EXPECT_EQ(writer->matched_reader_remove(test::reader_guid(7)), false);
  EXPECT_EQ(log.size(), 2u) << "removing an unmatched reader reports nothing";
  EXPECT_EQ(writer->matched_reader_remove(test::reader_guid(1)), true);

  ASSERT_EQ(log.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(log.entries[i].kind, StatusKind::PUBLICATION_MATCHED.to_bits());
  }
  // The numbers are total, change of total, current, change of current, then the handle of the
  // reader concerned. Unmatching reader 1 gives 2, 0, 1, -1: the total never goes down, only the
  // current count does.
  EXPECT_EQ(log.at<PublicationMatchedStatus>(0), (PublicationMatchedStatus{1, 1, 1, 1, h1}));
  EXPECT_EQ(log.at<PublicationMatchedStatus>(1), (PublicationMatchedStatus{2, 1, 2, 1, h2}));
  EXPECT_EQ(log.at<PublicationMatchedStatus>(2), (PublicationMatchedStatus{2, 0, 1, -1, h1}));
  // Reading the status later finds the change back at 0, while the totals and the last handle
  // stay.
  EXPECT_EQ(writer->publication_matched_status(), (PublicationMatchedStatus{2, 0, 1, 0, h1}))
      << "change counters start again from 0 after each report";
}

TEST(StatefulWriterStatuses, IncompatibleQosCountsPerPolicy) {
  StatusLog log;
  auto writer = test::make_writer(test::fresh_prefix(), log.listener());
  writer->update_offered_incompatible_qos(QosPolicyId::Reliability);
  writer->update_offered_incompatible_qos(QosPolicyId::Reliability);
  writer->update_offered_incompatible_qos(QosPolicyId::Durability);
  writer->update_offered_incompatible_type();

  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log.entries[0].kind, StatusKind::OFFERED_INCOMPATIBLE_QOS.to_bits());
  const auto third = log.at<OfferedIncompatibleQosStatus>(2);
  // Three calls so far give a total of 3, but the change is 1 because the two earlier reports
  // already used up theirs.
  EXPECT_EQ(third.total_count, 3);
  EXPECT_EQ(third.total_count_change, 1);
  EXPECT_EQ(third.last_policy_id, QosPolicyId::Durability);
  // The per-policy counts add up to the total: 2 for reliability and 1 for durability.
  EXPECT_EQ(third.policies, (std::vector<QosPolicyCount>{{QosPolicyId::Reliability, 2},
                                                         {QosPolicyId::Durability, 1}}));
  EXPECT_EQ(writer->offered_incompatible_qos_status().total_count_change, 0);

  EXPECT_EQ(log.entries[3].kind, StatusKind::OFFERED_INCOMPATIBLE_TYPE.to_bits());
  // Incompatible types have a status of their own, so the three policy reports do not show up in
  // this count.
  EXPECT_EQ(writer->offered_incompatible_type_status().total_count, 1);
  EXPECT_EQ(writer->offered_incompatible_type_status().total_count_change, 0);
}

// A listener that queries the writer from another thread: with one of the writer's locks
// still held while it runs, the query could not finish until the listener returned.
TEST(StatefulWriterStatuses, ListenersRunWithTheWritersLocksReleased) {
  // Declared empty first because the listener captures it by reference, and the writer can only be
  // built once the listener exists.
  std::shared_ptr<StatefulWriter> writer;
  std::vector<std::future<void>> queries;  // outlive the listener calls
  std::vector<bool> finished;
  auto listener = std::make_shared<const endpoint::StatusCallback>(
      [&](std::uint32_t, endpoint::StatusSnapshot) {
        // A future from std::async waits for its task when destroyed. Kept in the outer vector, it
        // cannot block the listener's return; as a local it would wait for a query that needs the
        // lock, and the test would hang instead of failing.
        queries.push_back(std::async(std::launch::async, [&] {
          writer->publication_matched_status();
          writer->offered_incompatible_qos_status();
          writer->offered_incompatible_type_status();
          writer->matched_reader_guids();
        }));
        // The wait is limited to five seconds and its result stored, so a held lock ends up as a
        // false entry in the final comparison.
        finished.push_back(queries.back().wait_for(std::chrono::seconds(5)) ==
                           std::future_status::ready);
      });
  writer = test::make_writer(test::fresh_prefix(), listener);
  writer->matched_reader_add(test::user_proxy(*writer, 1));
  writer->update_publication_matched(1, {});
  writer->update_offered_incompatible_qos(QosPolicyId::Reliability);
  writer->update_offered_incompatible_type();
  writer->matched_reader_remove(test::reader_guid(1));
  // Destroying the futures waits for the remaining queries while the writer and the captured
  // variables are still alive.
  queries.clear();
  // One entry for each of the four reports: match, incompatible policy, incompatible type and the
  // removal. Adding the reader makes none.
  EXPECT_EQ(finished, (std::vector<bool>{true, true, true, true}));
}

TEST(StatefulWriterStatuses, FailingListenerIsContained) {
  auto listener = std::make_shared<const endpoint::StatusCallback>(
      [](std::uint32_t, endpoint::StatusSnapshot) { throw std::runtime_error("boom"); });
  auto writer = test::make_writer(test::fresh_prefix(), listener);
  writer->update_publication_matched(1, {});
  // The count was updated although the listener threw, so a failing listener does not undo or
  // block the status change.
  EXPECT_EQ(writer->publication_matched_status().current_count, 1);

  std::uint32_t seen = 0;
  // A replacement listener is still called afterwards, which shows that the earlier exception did
  // not stop later reports.
  writer->set_listener(std::make_shared<const endpoint::StatusCallback>(
      [&](std::uint32_t kind, endpoint::StatusSnapshot) { seen = kind; }));
  writer->update_offered_incompatible_type();
  EXPECT_EQ(seen, StatusKind::OFFERED_INCOMPATIBLE_TYPE.to_bits());
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
