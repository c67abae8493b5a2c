/*
 * Checks the best-effort stateless writer, which keeps one record per pair of reader and locator
 * instead of one proxy per reader. Matching turns a reader's locators into records, skips the ones
 * it cannot send to, and reports a match only when the reader gains its first record. Removing a
 * reader takes out its records together and reports once. The rest covers where a new reader
 * starts in the history, the fixed answers about acknowledgement and liveliness, and listener
 * calls that query the writer.
 */
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "infrastructure/status_kind.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "writer_test_util.hpp"

namespace zorvane::rtps::entities::writer {
namespace {

using infrastructure::PublicationMatchedStatus;
using test::qos::DurabilityQosPolicyKind;
using test::qos::ReliabilityQosPolicyKind;
using types::Locator;
using types::SequenceNumber;

Locator udp4(std::uint8_t last, std::uint32_t port) {
  return Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {127, 0, 0, last}, port);
}
Locator multicast4(std::uint32_t port) {
  return Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {239, 255, 0, 1}, port);
}
// Only the kind matters to the test that uses this, so the address is left at its default.
Locator of_kind(std::int32_t kind) {
  Locator locator;
  locator.kind = kind;
  locator.port = 7400;
  return locator;
}

test::topic::SubscriptionBuiltinTopicData best_effort_reader(
    std::uint8_t key, DurabilityQosPolicyKind durability = DurabilityQosPolicyKind::Volatile) {
  return test::subscription(key, ReliabilityQosPolicyKind::BestEffort, durability);
}

// The log must stay declared before the writer: members are initialized in order, and the writer's
// initializer already asks the log for its listener.
struct StatelessWriterMatchingTest : ::testing::Test {
  test::StatusLog log;
  std::shared_ptr<StatelessWriter> writer =
      test::make_stateless_writer(test::fresh_prefix(), log.listener());
  PublicationMatchedStatus matched() { return writer->publication_matched_status(); }
};

TEST_F(StatelessWriterMatchingTest, OneRecordPerLocatorAndOneMatchPerReader) {
  const auto reader = best_effort_reader(1);
  // The result is the number of records added, two here, while the listener hears of a single
  // match.
  EXPECT_EQ(writer->match_reader(reader, {udp4(1, 7411)}, {multicast4(7401)}), 2u);

  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log.entries[0].kind, infrastructure::StatusKind::PUBLICATION_MATCHED.to_bits());
  const auto reported = log.at<PublicationMatchedStatus>(0);
  EXPECT_EQ(reported.current_count, 1);
  EXPECT_EQ(reported.current_count_change, 1);
  EXPECT_EQ(reported.total_count, 1);
  EXPECT_EQ(reported.last_subscription_handle,
            types::InstanceHandle::from_guid(test::reader_guid(1)));

  // The GUID list follows the records, so a reader reached at two locators appears twice in it;
  // its size is not the number of readers.
  EXPECT_EQ(writer->matched_reader_guids(),
            (std::vector<types::Guid>{test::reader_guid(1), test::reader_guid(1)}));
  // Copies the list in one statement, so the lock is given up before the calls on the writer
  // below.
  const auto records = *writer->reader_locators()->lock();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].locator, udp4(1, 7411)) << "unicast first";
  EXPECT_EQ(records[1].locator, multicast4(7401));
  // With several records for one reader, the lookup returns the first, which is the unicast one.
  EXPECT_EQ(writer->reader_locator_lookup(test::reader_guid(1))->locator, udp4(1, 7411));
  EXPECT_EQ(writer->matched_subscription_data(test::reader_guid(1))->endpoint_guid,
            test::reader_guid(1));

  // The same reader with the same locators again: nothing added, nothing reported.
  EXPECT_EQ(writer->match_reader(reader, {udp4(1, 7411)}, {multicast4(7401)}), 0u);
  EXPECT_EQ(log.size(), 1u);
  EXPECT_EQ(writer->matched_reader_guids().size(), 2u);

  // One call removes both records, and the count drops by one reader, not by two records.
  EXPECT_EQ(writer->matched_reader_remove(test::reader_guid(1)), true);
  EXPECT_FALSE(writer->has_matched_reader(test::reader_guid(1)));
  EXPECT_TRUE(writer->reader_locators()->lock()->empty());
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log.at<PublicationMatchedStatus>(1).current_count, 0);
  EXPECT_EQ(log.at<PublicationMatchedStatus>(1).current_count_change, -1);
  // The total counts matches ever made, so it stays at 1 after the reader has gone.
  EXPECT_EQ(matched().total_count, 1);

  EXPECT_EQ(writer->matched_reader_remove(test::reader_guid(1)), false);
  EXPECT_EQ(log.size(), 2u) << "an unknown reader is not reported";
}

TEST_F(StatelessWriterMatchingTest, OnlySendableLocatorKindsGetRecords) {
  const std::vector<Locator> unicast{of_kind(types::LOCATOR_KIND_INVALID),
                                     of_kind(types::LOCATOR_KIND_UDPv6),
                                     of_kind(types::LOCATOR_KIND_RESERVED),
                                     of_kind(types::LOCATOR_KIND_TCPv4),
                                     of_kind(types::LOCATOR_KIND_TCPv6),
                                     of_kind(types::LOCATOR_KIND_SHM),
                                     of_kind(3)};
  // Of the seven unicast locators, the invalid, the reserved and the bare kind 3 are skipped. The
  // four that are left and the multicast one make 5.
  EXPECT_EQ(writer->match_reader(best_effort_reader(1), unicast, {udp4(9, 7400)}), 5u);
  std::vector<std::int32_t> kinds;
  for (const auto& record : *writer->reader_locators()->lock())
    kinds.push_back(record.locator.kind);
  // The accepted kinds keep the order they were given in, with multicast last.
  EXPECT_EQ(kinds, (std::vector<std::int32_t>{types::LOCATOR_KIND_UDPv6, types::LOCATOR_KIND_TCPv4,
                                              types::LOCATOR_KIND_TCPv6, types::LOCATOR_KIND_SHM,
                                              types::LOCATOR_KIND_UDPv4}));
}

// The matched count follows the records: it never counts a reader that
// `matched_reader_remove` cannot take off again, nor one reader twice.
TEST_F(StatelessWriterMatchingTest, MatchedCountStaysInStepWithTheRecords) {
  // A reader with no sendable locator gets no record and is not counted.
  EXPECT_EQ(writer->match_reader(best_effort_reader(1), {of_kind(types::LOCATOR_KIND_INVALID)}, {}),
            0u);
  // Empty locator lists are treated like unsendable ones: no record, no match and no report.
  EXPECT_EQ(writer->match_reader(best_effort_reader(2), {}, {}), 0u);
  EXPECT_FALSE(writer->has_matched_reader(test::reader_guid(1)));
  EXPECT_EQ(matched().current_count, 0);
  EXPECT_EQ(matched().total_count, 0);
  EXPECT_EQ(writer->matched_reader_remove(test::reader_guid(1)), false);
  // Removing a reader that was never counted must not take the count below zero.
  EXPECT_EQ(matched().current_count, 0);

  // A matched reader found again with one more locator gains a record, not a second match.
  EXPECT_EQ(writer->match_reader(best_effort_reader(3), {udp4(1, 7411)}, {}), 1u);
  // The first locator is already recorded and is skipped, so only the second adds to the result.
  EXPECT_EQ(writer->match_reader(best_effort_reader(3), {udp4(1, 7411), udp4(2, 7411)}, {}), 1u);
  EXPECT_EQ(matched().current_count, 1);
  EXPECT_EQ(writer->matched_reader_remove(test::reader_guid(3)), true);
  EXPECT_EQ(matched().current_count, 0);
  // One report for the match and one for the removal; the locator gained in between caused none.
  EXPECT_EQ(log.size(), 2u);
}

TEST_F(StatelessWriterMatchingTest, RemovingOneReaderKeepsTheOthersInOrder) {
  writer->match_reader(best_effort_reader(1), {udp4(1, 1)}, {});
  writer->match_reader(best_effort_reader(2), {udp4(2, 1)}, {multicast4(2)});
  writer->match_reader(best_effort_reader(3), {udp4(3, 1)}, {});
  // The records stand in the order 1, 2, 2, 3, and both of reader 2 go from the middle. The
  // remaining ones close up without changing places, which gives 1, 3.
  EXPECT_EQ(writer->matched_reader_remove(test::reader_guid(2)), true);
  EXPECT_EQ(writer->matched_reader_guids(),
            (std::vector<types::Guid>{test::reader_guid(1), test::reader_guid(3)}));
  // Three readers matched and one removed leaves 2, although four records had been added.
  EXPECT_EQ(matched().current_count, 2);

  auto missing = writer->matched_subscription_data(test::reader_guid(2));
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().code(), RtpsErrorCode::MatchedEntityNotFound);
  EXPECT_EQ(missing.error().message(), "");
  EXPECT_FALSE(writer->reader_locator_lookup(test::reader_guid(2)).has_value());
}

TEST(StatelessWriterReaderLocators, DuplicateIsSameReaderAndSameLocator) {
  auto writer = test::make_stateless_writer();
  // Builds the record directly, without matching, to test the duplicate rule of the list by
  // itself.
  const auto record = ReaderLocator::for_user_reader(best_effort_reader(1), udp4(1, 7411), {});
  EXPECT_TRUE(writer->reader_locator_add(record));
  EXPECT_FALSE(writer->reader_locator_add(record));

  // The three copies each change one part of the locator (port, address or kind), and the fourth
  // record changes only the reader. A comparison that ignored one of these would reject a record
  // that has to be kept.
  auto other_port = record;
  other_port.locator.port = 7412;
  auto other_address = record;
  other_address.locator.address[15] = 2;
  auto other_kind = record;
  other_kind.locator.kind = types::LOCATOR_KIND_TCPv4;
  auto other_reader = ReaderLocator::for_user_reader(best_effort_reader(2), udp4(1, 7411), {});
  for (const auto& distinct : {other_port, other_address, other_kind, other_reader}) {
    EXPECT_TRUE(writer->reader_locator_add(distinct));
  }
  // The original and the four variants make 5; the rejected duplicate left nothing behind.
  EXPECT_EQ(writer->reader_locators()->lock()->size(), 5u);
  EXPECT_EQ(writer->publication_matched_status().current_count, 0)
      << "adding a bare record reports nothing";
}

// A volatile reader is treated as if it had already been sent everything up to the last change, so
// with 7 as the last number the first change still due to it is 8. The other durabilities start at
// the unknown number, which leaves the earlier changes still to be sent.
TEST(StatelessWriterReaderLocators, VolatileReadersStartAfterTheLastChange) {
  const SequenceNumber last{0, 7};
  struct Case {
    DurabilityQosPolicyKind durability;
    SequenceNumber highest_sent;
  };
  for (const auto& [durability, highest_sent] :
       {Case{DurabilityQosPolicyKind::Volatile, last},
        Case{DurabilityQosPolicyKind::TransientLocal, types::SEQUENCENUMBER_UNKNOWN},
        Case{DurabilityQosPolicyKind::Persistent, types::SEQUENCENUMBER_UNKNOWN}}) {
    const auto record =
        ReaderLocator::for_user_reader(best_effort_reader(1, durability), udp4(1, 1), last);
    EXPECT_EQ(record.highest_sent_sn, highest_sent);
    EXPECT_EQ(record.remote_reader_guid, test::reader_guid(1));
    EXPECT_TRUE(record.requested_changes.empty());
  }

  // Matching takes the writer's last number at that moment.
  auto writer = test::make_stateless_writer();
  // Creating changes is enough to move the writer's last number to 2; they need not be added to
  // the cache for this test.
  writer->new_change(history::ChangeKind::Alive, {}, {}, std::nullopt);
  writer->new_change(history::ChangeKind::Alive, {}, {}, std::nullopt);
  writer->match_reader(best_effort_reader(1), {udp4(1, 1)}, {});
  // The start is fixed when the reader is matched, so changes 1 and 2 count as already sent.
  EXPECT_EQ(writer->reader_locator_lookup(test::reader_guid(1))->highest_sent_sn,
            (SequenceNumber{0, 2}));
}

TEST(StatelessWriterEndpoint, BestEffortAnswers) {
  const auto prefix = test::fresh_prefix();
  // Built directly instead of through the test helper, so that each answer below can be compared
  // with a value given here.
  auto writer = std::make_shared<StatelessWriter>(
      WriterAttributes{
          .guid = types::Guid{prefix, test::kWriterId},
          .unicast_locator_list = {udp4(1, 7410)},
          .multicast_locator_list = {multicast4(7400)},
          .reliability_level = endpoint::ReliabilityKind::BestEffort,
          .topic_kind = types::TopicKind::NoKey,
          .fragment_size = 512,
      },
      false, types::RtpsDuration{3, 0x80000000u});
  EXPECT_EQ(writer->debug_string(),
            "StatelessWriter: " + types::debug_string(types::Guid{prefix, test::kWriterId}));
  // 0x80000000 is half of 2^32, so the period passed in is 3.5 seconds. It is returned unchanged
  // although this writer sends no heartbeats.
  EXPECT_EQ(writer->heartbeat_period(), (types::RtpsDuration{3, 0x80000000u}));
  // This delay and the suppression duration below are not among the constructor arguments; they
  // are the writer's own values.
  EXPECT_EQ(writer->nack_response_delay(), (types::RtpsDuration{0, 200000000}));
  EXPECT_EQ(writer->nack_suppression_duration(), (types::RtpsDuration{0, 0}));
  EXPECT_FALSE(writer->push_mode());
  EXPECT_EQ(writer->fragment_size(), 512);
  EXPECT_EQ(writer->topic_kind(), types::TopicKind::NoKey);
  EXPECT_EQ(writer->reliability_level(), endpoint::ReliabilityKind::BestEffort);
  EXPECT_EQ(writer->entity_id(), test::kWriterId);
  EXPECT_EQ(writer->unicast_locator_list(), std::vector<Locator>{udp4(1, 7410)});
  EXPECT_EQ(writer->multicast_locator_list(), std::vector<Locator>{multicast4(7400)});
  // A new writer already has a history cache, and it is empty.
  EXPECT_EQ(writer->writer_cache()->lock()->changes().size(), 0u);
}

TEST(StatelessWriterEndpoint, NothingToAcknowledgeAndNoLivelinessTraffic) {
  auto services = std::make_shared<test::FakeServices>();
  auto writer = test::make_stateless_writer(services->prefix, nullptr, {}, services);
  writer->match_reader(best_effort_reader(1), {udp4(1, 1)}, {});
  // Gives the writer a matched reader and a change that nobody acknowledges, so the waits below
  // cannot succeed merely because there is nothing to wait for.
  writer->new_change(history::ChangeKind::Alive, {}, {}, std::nullopt);

  EXPECT_TRUE(writer->wait_for_acknowledgments(infrastructure::Duration{0, 0}));
  // The infinite timeout shows that the call does not wait at all: if it did, this test would
  // never end.
  EXPECT_TRUE(writer->wait_for_acknowledgments(infrastructure::kDurationInfinite));
  // Succeeds without going through the participant's liveliness logic; the empty lists below show
  // that it was neither asked nor made to send.
  EXPECT_TRUE(writer->assert_liveliness());
  EXPECT_TRUE(services->wlp->asserted.empty());
  EXPECT_TRUE(services->wlp->liveliness_sent.empty());
  EXPECT_TRUE(services->handler->commands().empty()) << "a best-effort writer sends no heartbeat";
}

TEST(StatelessWriterEndpoint, ListenersAreCalledOutsideAndChangeListenerIsReleased) {
  test::StatusLog log;
  auto writer = test::make_stateless_writer(test::fresh_prefix(), log.listener());
  EXPECT_EQ(endpoint::listener_of(writer->status_listener()), nullptr);
  // Both returned cells are alive during the comparison, so different pointers really mean two
  // cells and not a reused address.
  EXPECT_NE(writer->status_listener(), writer->status_listener());

  auto change_listener =
      std::make_shared<const endpoint::ChangeCallback>([](history::SharedCacheChange) {});
  std::weak_ptr<const endpoint::ChangeCallback> watched = change_listener;
  // The writer would be the only owner after the move, so expiry proves that it did not store the
  // listener.
  writer->set_change_listener(std::move(change_listener));
  EXPECT_TRUE(watched.expired());

  // The listener may query the writer it is called for.
  std::size_t seen_records = 99;
  writer->set_listener(std::make_shared<const endpoint::StatusCallback>(
      [&](std::uint32_t, endpoint::StatusSnapshot) {
        seen_records = writer->matched_reader_guids().size();
      }));
  writer->match_reader(best_effort_reader(1), {udp4(1, 1)}, {});
  // The listener runs after the record is in place and can query the list itself, so the list's
  // lock must already be free at that point.
  EXPECT_EQ(seen_records, 1u);
  writer->matched_reader_remove(test::reader_guid(1));
  // On removal the listener is also called after the change, so it already finds the list empty.
  EXPECT_EQ(seen_records, 0u);
  EXPECT_EQ(log.size(), 0u) << "the first listener was replaced";
}

}  // namespace
}  // namespace zorvane::rtps::entities::writer
