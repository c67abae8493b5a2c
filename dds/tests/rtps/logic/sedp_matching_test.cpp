// The SEDP matcher on a wired participant: the decision table in both directions, known pairs
// re-announced or turned incompatible, the mirror step for a participant's own endpoints, and
// the entry errors.

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "infrastructure/qos_policy_id.hpp"
#include "infrastructure/status_kind.hpp"
#include "rtps/logic/sedp_matching_test_util.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using entities::reader::StatefulReader;
using entities::reader::StatelessReader;
using entities::writer::StatefulWriter;
using entities::writer::StatelessWriter;
using infrastructure::QosPolicyId;
using infrastructure::StatusKind;

// Kept as bits because it is compared with the entries that status_kinds() returns.
constexpr std::uint32_t kInconsistentTopic = StatusKind::INCONSISTENT_TOPIC.to_bits();

// One row serves both directions. The change edits a subscription and a publication that otherwise
// match, and each test decides which of the two is local and which is remote.
struct DecisionCase {
  const char* name;
  std::function<void(SubscriptionData&, PublicationData&)> change;
  bool matched;
  // Counted into the offered or requested incompatible-QoS status; none: nothing counted.
  std::optional<QosPolicyId> policy;
  // The reader's kind is kept apart from the change because the tests apply it through the entity
  // id of the reader, not through its QoS.
  std::uint8_t reader_kind = kReaderKeyed;
};

std::vector<DecisionCase> decision_cases() {
  const std::optional<QosPolicyId> none;
  return {
      {"defaults", [](SubscriptionData&, PublicationData&) {}, true, none},
      {"volatile writer, transient-local reader",
       [](SubscriptionData& r, PublicationData&) {
         // The writer must offer at least the durability the reader asks for, and the unchanged
         // writer is volatile.
         r.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
       },
       false, QosPolicyId::Durability},
      {"deadline infinite offered, 1 s requested",
       [](SubscriptionData& r, PublicationData&) {
         // The offered period may not be longer than the requested one, and an infinite period is
         // longer than 1 s.
         r.deadline.period = {1, 0};
       },
       false, QosPolicyId::Deadline},
      {"shared writer, exclusive reader",
       [](SubscriptionData& r, PublicationData&) {
         // Ownership has no order of strength: both sides must have the same kind.
         r.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive;
       },
       false, QosPolicyId::Ownership},
      {"best-effort writer, reliable reader",
       [](SubscriptionData& r, PublicationData& w) {
         // Both sides are set, so the case does not depend on the defaults, which differ between
         // writers and readers in DDS.
         w.reliability.kind = qos::ReliabilityQosPolicyKind::BestEffort;
         r.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
       },
       false, QosPolicyId::Reliability},
      {"automatic writer, manual-by-topic reader",
       [](SubscriptionData& r, PublicationData&) {
         r.liveliness.kind = qos::LivelinessQosPolicyKind::ManualByTopic;
       },
       false, QosPolicyId::Liveliness},
      {"reader asks for ordered access",
       [](SubscriptionData& r, PublicationData&) { r.presentation.ordered_access = true; }, false,
       QosPolicyId::Presentation},
      {"by-reception writer, by-source reader",
       [](SubscriptionData& r, PublicationData&) {
         r.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
       },
       false, QosPolicyId::DestinationOrder},
      {"latency budget 1 ms offered, 0 requested",
       [](SubscriptionData&, PublicationData& w) {
         // The duration is seconds and nanoseconds, so this is 1 ms. An offered budget must not
         // exceed the requested one, here 0.
         w.latency_budget.duration = {0, 1'000'000};
       },
       false, QosPolicyId::LatencyBudget},
      {"writer XCDR2, reader XCDR",
       [](SubscriptionData&, PublicationData& w) {
         // The writer offers XCDR2 alone, and the reader's list is left unchanged.
         w.data_representation.value = {qos::DataRepresentationId::Xcdr2DataRepresentation};
       },
       false, QosPolicyId::DataRepresentation},
      {"type names differ: refused without a policy",
       [](SubscriptionData& r, PublicationData&) { r.type_name = "B"; }, false, none},
      {"keyed writer, unkeyed reader: refused by topic kind",
       [](SubscriptionData&, PublicationData&) {}, false, none, kReaderUnkeyed},
      {"topic kind decides before QoS",
       [](SubscriptionData& r, PublicationData&) {
         // On its own this would be refused with the Durability policy. That no policy is counted
         // shows the topic kind is examined first and ends the decision.
         r.durability.kind = qos::DurabilityQosPolicyKind::Persistent;
       },
       false, none, kReaderUnkeyed},
      {"partitions apart",
       [](SubscriptionData& r, PublicationData& w) {
         // Partitions that do not meet keep a pair apart without counting as incompatible QoS,
         // hence no policy.
         r.partition.name = {"a"};
         w.partition.name = {"b"};
       },
       false, none},
      {"partition pattern of the writer",
       [](SubscriptionData& r, PublicationData& w) {
         // The pattern stands on the writer's side and the plain name on the reader's: "sensor*"
         // covers "sensors".
         r.partition.name = {"sensors"};
         w.partition.name = {"sensor*"};
       },
       true, none},
  };
}

class SedpDecisionTest : public SedpMatchingTest {
 protected:
  // The recorded statuses live as long as the test, so they are emptied before each case.
  // Otherwise an inconsistent topic from one row would be reported again in the next.
  void clear_statuses() {
    std::lock_guard lock(statuses.mutex);
    statuses.entries.clear();
  }
  bool inconsistent_topic_reported() {
    const auto kinds = status_kinds();
    return std::ranges::find(kinds, kInconsistentTopic) != kinds.end();
  }
};

TEST_F(SedpDecisionTest, LocalWriterAgainstRemoteReader) {
  // A new key per row gives each remote endpoint its own GUID, so no row meets a pair that is
  // already known from an earlier one.
  std::uint8_t key = 0;
  for (const auto& c : decision_cases()) {
    SCOPED_TRACE(c.name);
    clear_statuses();
    SubscriptionData remote = remote_reader(++key);
    // The entity kind inside the GUID tells whether the reader is keyed, so the GUID is replaced
    // for the rows with an unkeyed reader.
    remote.endpoint_guid = remote_guid(key, c.reader_kind);
    PublicationData own;
    c.change(remote, own);
    // The writer is made after the change, so it is created with the altered QoS. A new one per
    // row also lets its counters start at zero, and the totals below can be plain 0 or 1.
    auto writer = add_writer(own);

    // A refused pair is a normal outcome: the call succeeds for each row, and the decision shows
    // only in the writer's state.
    ASSERT_TRUE(sedp->match_local_writer(writer, remote));
    EXPECT_EQ(writer->has_matched_reader(remote.endpoint_guid), c.matched);
    EXPECT_EQ(writer->publication_matched_status().current_count, c.matched ? 1 : 0);
    const auto incompatible = writer->offered_incompatible_qos_status();
    EXPECT_EQ(incompatible.total_count, c.policy ? 1 : 0);
    if (c.policy) {
      EXPECT_EQ(incompatible.last_policy_id, *c.policy);
    }
    // Only a differing topic kind is reported as an inconsistent topic. Differing type names are
    // refused too, but without this status.
    EXPECT_EQ(inconsistent_topic_reported(), c.reader_kind == kReaderUnkeyed);
  }
}

TEST_F(SedpDecisionTest, LocalReaderAgainstRemoteWriter) {
  std::uint8_t key = 0;
  for (const auto& c : decision_cases()) {
    SCOPED_TRACE(c.name);
    clear_statuses();
    PublicationData remote = remote_writer(++key);
    SubscriptionData own;
    // The subscription comes first in the change, so the local side is the first argument here and
    // the second in the writer's test.
    c.change(own, remote);
    // The topic kind now comes from the local reader, while the remote writer stays keyed in each
    // row.
    auto reader = add_reader(own, c.reader_kind);

    ASSERT_TRUE(sedp->match_local_reader(reader, remote));
    EXPECT_EQ(reader->has_matched_writer(remote.endpoint_guid), c.matched);
    EXPECT_EQ(reader->subscription_matched_status().current_count, c.matched ? 1 : 0);
    const auto incompatible = reader->requested_incompatible_qos_status();
    // The same policy that the writer counts as offered is counted by the reader as requested,
    // once per refused pair.
    EXPECT_EQ(incompatible.total_count, c.policy ? 1 : 0);
    if (c.policy) {
      EXPECT_EQ(incompatible.last_policy_id, *c.policy);
    }
    EXPECT_EQ(inconsistent_topic_reported(), c.reader_kind == kReaderUnkeyed);
  }
}

TEST_F(SedpMatchingTest, KnownReaderTurningIncompatibleIsRemovedOnce) {
  auto writer = add_writer();
  SubscriptionData remote = remote_reader(1);
  ASSERT_TRUE(sedp->match_local_writer(writer, remote));
  ASSERT_EQ(writer->publication_matched_status().current_count, 1);

  // The GUID is unchanged, so this is a new announcement of the reader already matched, now asking
  // for more than the writer offers.
  remote.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
  ASSERT_TRUE(sedp->match_local_writer(writer, remote));
  auto status = writer->publication_matched_status();
  EXPECT_FALSE(writer->has_matched_reader(remote.endpoint_guid));
  EXPECT_EQ(status.current_count, 0);
  // The total counts matches ever made and does not fall when one ends, while the current count
  // returns to 0.
  EXPECT_EQ(status.total_count, 1);
  EXPECT_EQ(status.last_subscription_handle,
            types::InstanceHandle::from_guid(remote.endpoint_guid));

  // Examined again, the pair is new and still incompatible: no second removal.
  ASSERT_TRUE(sedp->match_local_writer(writer, remote));
  EXPECT_EQ(writer->publication_matched_status().current_count, 0);
  // One for the announcement that ended the match and one for the new examination: an incompatible
  // pair is counted each time it is examined.
  EXPECT_EQ(writer->offered_incompatible_qos_status().total_count, 2);
}

TEST_F(SedpMatchingTest, KnownWriterTurningIncompatibleEndsItsMonitoring) {
  auto reader = add_reader();
  PublicationData remote = remote_writer(1);
  ASSERT_TRUE(sedp->match_local_reader(reader, remote));
  // A partition change ends an existing match just as incompatible QoS does.
  remote.partition.name = {"elsewhere"};
  ASSERT_TRUE(sedp->match_local_reader(reader, remote));

  EXPECT_FALSE(reader->has_matched_writer(remote.endpoint_guid));
  const auto status = reader->subscription_matched_status();
  EXPECT_EQ(status.current_count, 0);
  EXPECT_EQ(status.last_publication_handle, types::InstanceHandle::from_guid(remote.endpoint_guid));
  // The recorded calls are guarded by this mutex, so it is held while they are compared.
  std::lock_guard lock(factory.wlp->mutex);
  // Exactly one entry is expected, the remote writer followed by the local reader. A left-over
  // registration would keep the writer's liveliness monitored for a reader that no longer has it.
  const std::vector<std::pair<types::Guid, types::Guid>> unregistered = {
      {remote.endpoint_guid, reader->guid()}};
  EXPECT_EQ(factory.wlp->unregistered_monitored, unregistered);
}

class ReannouncementTest : public SedpMatchingTest {
 protected:
  // Builds both the announcement that is sent and the one expected afterwards. The change must
  // leave the pair compatible, or the match would be removed instead of updated.
  static PublicationData changed_writer(PublicationData data) {
    data.partition.name = {"*"};
    data.ownership_strength.value = 3;
    return data;
  }
  // Runs the same check for stateful and stateless readers, which must agree on what they keep.
  // Each call needs its own key so that the remote writer is new to the participant.
  template <class Reader>
  void check_reader_keeps_latest(std::uint8_t key) {
    SCOPED_TRACE(static_cast<int>(key));
    auto reader = add_reader<Reader>();
    const PublicationData first = remote_writer(key);
    ASSERT_TRUE(sedp->match_local_reader(reader, first));
    ASSERT_TRUE(sedp->match_local_reader(reader, changed_writer(first)));
    // The whole announcement is compared, so a field left over from the first one would show.
    EXPECT_EQ(reader->matched_publication_data(first.endpoint_guid), changed_writer(first));
    // The total stays at 1: the second announcement updates the match and is not counted as
    // another.
    EXPECT_EQ(reader->subscription_matched_status().total_count, 1);
  }
};

// A re-announcement with changed changeable QoS that still matches replaces the stored
// announcement, whatever the kind of the local endpoint; the counts stay.
TEST_F(ReannouncementTest, ReplacesTheStoredAnnouncement) {
  // As with changed_writer, the altered reader must still match, since only then is the stored
  // data replaced.
  const auto changed_reader = [](SubscriptionData data) {
    data.partition.name = {"", "extra"};
    data.user_data.value = {7};
    return data;
  };
  {
    SCOPED_TRACE("stateful writer");
    auto writer = add_writer();
    const SubscriptionData first = remote_reader(1);
    ASSERT_TRUE(sedp->match_local_writer(writer, first));
    ASSERT_TRUE(sedp->match_local_writer(writer, changed_reader(first)));
    EXPECT_EQ(writer->matched_subscription_data(first.endpoint_guid), changed_reader(first));
    EXPECT_EQ(writer->publication_matched_status().total_count, 1);
  }
  {
    SCOPED_TRACE("stateless writer");
    auto writer = add_writer<StatelessWriter>();
    SubscriptionData first = remote_reader(2);
    // A stateless writer keeps its records by locator, so the extra address gives this one reader
    // two records.
    first.unicast_locator_list.push_back(udp4(10, 1, 0, 1, 7412));
    ASSERT_TRUE(sedp->match_local_writer(writer, first));
    ASSERT_TRUE(sedp->match_local_writer(writer, changed_reader(first)));
    // Takes a copy of the records, so the checks below do not need the lock.
    const auto records = *writer->reader_locators()->lock();
    ASSERT_EQ(records.size(), 2u);
    // Both records must carry the new announcement. Updating only the first would leave the second
    // address with the old QoS.
    for (const auto& record : records) EXPECT_EQ(record.subscription_data, changed_reader(first));
    EXPECT_EQ(writer->publication_matched_status().total_count, 1);
  }

  check_reader_keeps_latest<StatefulReader>(3);
  check_reader_keeps_latest<StatelessReader>(4);
}

TEST_F(SedpMatchingTest, OwnEndpointsMatchInBothDirectionsInOneCall) {
  auto writer = add_writer();
  auto reader = add_reader();
  // The announcement comes from the participant's own store, so its GUID has the local prefix, and
  // this makes the matcher carry out the mirror step on the reader as well.
  auto subscription = participant->local_endpoints().subscription(kTopic, reader->guid());
  ASSERT_TRUE(subscription);

  ASSERT_TRUE(sedp->match_local_writer(writer, *subscription));
  EXPECT_TRUE(writer->has_matched_reader(reader->guid()));
  EXPECT_TRUE(reader->has_matched_writer(writer->guid()));
  EXPECT_EQ(writer->publication_matched_status().current_count, 1);
  EXPECT_EQ(reader->subscription_matched_status().current_count, 1);

  // From the reader's end the same, and the pair is counted once on each side.
  auto publication = writer->publication_data();
  ASSERT_TRUE(publication);
  // The pair is already known from both ends, so this second call finds nothing new to count.
  ASSERT_TRUE(sedp->match_local_reader(reader, *publication));
  EXPECT_EQ(writer->publication_matched_status().total_count, 1);
  EXPECT_EQ(reader->subscription_matched_status().total_count, 1);
}

TEST_F(SedpMatchingTest, OwnSubscriptionWithoutItsReaderFailsAfterTheWriterSide) {
  auto writer = add_writer();
  // The GUID has the local prefix, but no reader object is made for it.
  SubscriptionData orphan = announcement<SubscriptionData>(local_guid(kReaderKeyed));
  // Storing the subscription makes it look like that of an own endpoint, so the mirror step
  // searches for the reader and finds none.
  participant->insert_subscription(kTopic, orphan.endpoint_guid, orphan);

  auto result = sedp->match_local_writer(writer, orphan);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code(), RtpsErrorCode::RtpsEntityNotFound);
  EXPECT_EQ(result.error().message(),
            "Local reader should exist since it was found on remote_subscriptions()");
  // The writer's side is matched before the reader is looked up, and the failure does not undo it.
  EXPECT_TRUE(writer->has_matched_reader(orphan.endpoint_guid));
}

TEST_F(SedpMatchingTest, EntryErrors) {
  auto writer = add_writer();
  auto reader = add_reader();
  // The first argument gives the direction: true pairs a local writer with a subscription, false a
  // local reader with a publication. Here true comes with a publication, so the data is of the
  // wrong type.
  auto mismatched = sedp->match_pair(true, writer, remote_writer(1), false);
  ASSERT_FALSE(mismatched);
  EXPECT_EQ(mismatched.error().code(), RtpsErrorCode::DowncastError);
  EXPECT_EQ(mismatched.error().message(), "Mismatched direction and data type");

  // Direction and data agree this time, but the local endpoint is a reader, so the failure comes
  // from looking for a writer type.
  auto not_a_writer = sedp->match_pair(true, reader, remote_reader(1), false);
  ASSERT_FALSE(not_a_writer);
  EXPECT_EQ(not_a_writer.error().message(), "Unknown writer type");
  auto not_a_reader = sedp->match_pair(false, writer, remote_writer(1), false);
  ASSERT_FALSE(not_a_reader);
  EXPECT_EQ(not_a_reader.error().message(), "Unknown reader type");

  // The rest must stay at the end of the test, because it destroys the participant that the
  // earlier calls need.
  std::weak_ptr<RtpsParticipant> gone = participant;
  release_participant(participant, factory.logics);
  participant.reset();
  // Proves that no owner is left, neither the logics nor the endpoints still held here. With one
  // remaining, the next call would find a live participant and not reach this error.
  ASSERT_TRUE(gone.expired());
  auto dropped = sedp->match_local_writer(writer, remote_reader(2));
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().code(), RtpsErrorCode::ArcUpgradeError);
  EXPECT_EQ(dropped.error().message(), "Participant already dropped");
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
