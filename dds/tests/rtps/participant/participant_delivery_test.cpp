/*
 * Checks how a participant finds the readers matched with a writer, hands them to a delivery and
 * tells them when that writer's liveliness is lost. Matches are added by hand, so no discovery
 * traffic is involved. The delivery tests watch processing_count, which goes up for each reader
 * handed out and down with end_processing. The liveliness tests pass two fake tables to
 * notify_liveliness_changed and attach status logs as listeners, then compare what each of them
 * recorded.
 */
#include <gtest/gtest.h>

#include <any>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "participant_test_util.hpp"
#include "rtps/entities/ports/liveliness_tables.hpp"
#include "rtps/entities/reader/matched_writer_info.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::rtps::entities::participant::test_support {
namespace {

using infrastructure::LivelinessChangedStatus;
using infrastructure::StatusKind;
using writer::test::StatusLog;

// Runs `on_match_lookup` once, right after its first match lookup: a reader that leaves the
// store between the match lookup and the delivery lookup.
class LeavingReader : public reader::StatefulReader {
 public:
  using StatefulReader::StatefulReader;
  // The base class answers before the hook runs, so the reader still reports a match although the
  // hook may then take it out of the store.
  bool has_matched_writer(const types::Guid& writer) const override {
    const bool matched = StatefulReader::has_matched_writer(writer);
    // The slot is emptied before the hook is called. If the hook's own work looks up matches on
    // this reader again, it finds no hook and cannot recurse.
    if (auto hook = std::exchange(on_match_lookup, nullptr)) hook();
    return matched;
  }
  // Mutable because the const lookup above has to clear it.
  mutable std::function<void()> on_match_lookup;
};

class DeliveryTest : public ParticipantTest {
 protected:
  void match(reader::StatefulReader& reader, const types::Guid& writer) {
    ASSERT_TRUE(reader.matched_writer_add(reader::WriterProxy(writer, {}, {}, {}, nullptr)));
  }

  const types::Guid remote_writer = remote_guid(1, 1, kWriterWithKeyKind);
};

TEST_F(DeliveryTest, MatchedReadersAreTheStatefulAndStatelessOnesWithTheWriter) {
  auto stateful = add_reader("Square");
  auto unmatched = add_reader("Square");
  auto stateless = add_reader<reader::StatelessReader>("Circle");
  auto other_writer = add_reader("Square");
  match(*stateful, remote_writer);
  match(*other_writer, remote_guid(1, 2, kWriterWithKeyKind));
  // Same entity id under another prefix: the whole GUID decides.
  match(*unmatched, remote_guid(2, 1, kWriterWithKeyKind));
  // Stateless readers keep a MatchedWriterInfo where stateful ones keep a WriterProxy, so `match`
  // cannot be used here.
  ASSERT_TRUE(stateless->matched_writer_add(reader::MatchedWriterInfo(remote_writer, {})));

  const auto matched = participant->local_endpoints().readers_matched_with_writer(remote_writer);
  // The result covers both kinds of reader and two different topics: the lookup goes by the
  // writer's guid and not by topic.
  EXPECT_EQ(matched, (std::vector<std::shared_ptr<reader::RtpsReader>>{stateful, stateless}));
  // This plain lookup raises no processing count, unlike readers_for_delivery, so its callers owe
  // no end_processing.
  for (const auto& reader : {stateful, unmatched, other_writer}) {
    EXPECT_EQ(reader->processing_count(), 0u);
  }
  EXPECT_TRUE(participant->local_endpoints()
                  .readers_matched_with_writer(remote_guid(3, 1, kWriterWithKeyKind))
                  .empty());
}

TEST_F(DeliveryTest, DeliveryLeavesOutReadersThatLeftTheStoreAndRaisesTheOthers) {
  auto staying = add_reader("Square");
  auto leaving = add_reader<LeavingReader>("Square");
  auto unmatched = add_reader("Square");
  match(*staying, remote_writer);
  match(*leaving, remote_writer);
  // The id is copied into the hook. The test keeps its own pointer to the reader, so its count can
  // still be read after the removal.
  leaving->on_match_lookup = [this, id = leaving->entity_id()] {
    EXPECT_TRUE(participant->remove_local_reader("Square", id));
  };

  // The match lookup picks `staying` and `leaving`, the hook then removes `leaving`, and the
  // lookup that raises the counts finds only `staying`.
  const auto delivery = participant->readers_for_delivery(remote_writer);

  EXPECT_EQ(std::vector(delivery.begin(), delivery.end()),
            std::vector<std::shared_ptr<reader::RtpsReader>>{staying});
  EXPECT_EQ(staying->processing_count(), 1u);
  // A reader missing from the result never gets an end_processing from the caller, so a count
  // raised for it would stay up and a removal would wait on it.
  EXPECT_EQ(leaving->processing_count(), 0u);
  EXPECT_EQ(unmatched->processing_count(), 0u);
  // Whoever takes the delivery has to call end_processing once for each reader in it.
  for (const auto& reader : delivery) reader->end_processing();
  EXPECT_EQ(staying->processing_count(), 0u);
}

// The writer-liveliness logic's two tables, recording what they were asked.
struct FakeRegisteredWriters : ports::RegisteredWriterTable {
  // An unregistered writer is refused and not recorded. notify_liveliness_changed passes that on
  // inverted: false here makes it return true.
  bool mark_lost(const types::Guid& writer) override {
    if (!registered.contains(writer)) return false;
    lost.push_back(writer);
    return true;
  }
  std::set<types::Guid> registered;
  std::vector<types::Guid> lost;
};

struct FakeParticipantWriters : ports::ParticipantWriterTable {
  // Takes every call without a condition, so the test sees each writer reported, registered or
  // not.
  void mark_not_alive(const types::GuidPrefix& prefix, const types::Guid& writer) override {
    not_alive.emplace_back(prefix, writer);
  }
  std::vector<std::pair<types::GuidPrefix, types::Guid>> not_alive;
};

class LivelinessTest : public DeliveryTest {
 protected:
  // The status a reader should get when one matched writer goes: one fewer alive, one more not
  // alive, and a handle naming that writer. Fields not set here keep their defaults.
  LivelinessChangedStatus lost_status_of(const types::Guid& writer) {
    LivelinessChangedStatus expected;
    expected.alive_count_change = -1;
    expected.not_alive_count_change = 1;
    expected.last_publication_handle = types::InstanceHandle::from_guid(writer);
    return expected;
  }

  FakeRegisteredWriters registered;
  FakeParticipantWriters per_participant;
};

TEST_F(LivelinessTest, LostLocalWriterIsToldAndItsMatchedReadersSeeItGo) {
  auto local_writer = add_stateful_writer("Square");
  StatusLog writer_log;
  local_writer->set_listener(writer_log.listener());
  auto matched = add_reader("Square");
  auto unmatched = add_reader("Square");
  StatusLog matched_log, unmatched_log;
  match(*matched, local_writer->guid());
  matched->set_listener(matched_log.listener());
  unmatched->set_listener(unmatched_log.listener());
  registered.registered.insert(local_writer->guid());

  // False means that the writer was found in the table of registered writers.
  EXPECT_FALSE(
      participant->notify_liveliness_changed(local_writer->guid(), registered, per_participant));

  EXPECT_EQ(registered.lost, std::vector{local_writer->guid()});
  ASSERT_EQ(writer_log.size(), 1u);
  EXPECT_EQ(writer_log.entries[0].kind, StatusKind::LIVELINESS_LOST.to_bits());
  // The writer's own listener gets only the kind of event, with no status attached; the readers'
  // listeners get a full one.
  EXPECT_FALSE(writer_log.entries[0].status);
  ASSERT_EQ(matched_log.size(), 1u);
  EXPECT_EQ(matched_log.entries[0].kind, StatusKind::LIVELINESS_CHANGED.to_bits());
  EXPECT_EQ(matched_log.at<LivelinessChangedStatus>(0), lost_status_of(local_writer->guid()));
  EXPECT_TRUE(matched_log.at<LivelinessChangedStatus>(0).last_publication_handle.is_defined);
  EXPECT_EQ(unmatched_log.size(), 0u);
  EXPECT_EQ(per_participant.not_alive, (std::vector<std::pair<types::GuidPrefix, types::Guid>>{
                                           {participant->guid_prefix(), local_writer->guid()}}));
}

TEST_F(LivelinessTest, UnregisteredRemoteWriterTellsEachMatchedReaderItsOwnStatus) {
  // A local writer under the same entity id as the remote one must not hear of it.
  auto local_writer = add_stateful_writer("Square");
  StatusLog writer_log;
  local_writer->set_listener(writer_log.listener());
  // Shares the entity id with the local writer, so only the prefix keeps the two apart. A lookup
  // by entity id alone would wake the wrong listener.
  const types::Guid remote{remote_prefix(1), local_writer->entity_id()};
  registered.registered.insert(remote);
  auto first = add_reader("Square");
  auto second = add_reader<reader::StatelessReader>("Square");
  StatusLog first_log, second_log;
  match(*first, remote);
  ASSERT_TRUE(second->matched_writer_add(reader::MatchedWriterInfo(remote, {})));
  first->set_listener(first_log.listener());
  second->set_listener(second_log.listener());

  EXPECT_FALSE(participant->notify_liveliness_changed(remote, registered, per_participant));
  EXPECT_EQ(writer_log.size(), 0u);
  ASSERT_EQ(first_log.size(), 1u);
  ASSERT_EQ(second_log.size(), 1u);
  EXPECT_EQ(first_log.at<LivelinessChangedStatus>(0), lost_status_of(remote));
  EXPECT_EQ(second_log.at<LivelinessChangedStatus>(0), lost_status_of(remote));
  // The two statuses are equal in value but must be separate objects, so that readers do not share
  // one.
  EXPECT_NE(first_log.entries[0].status, second_log.entries[0].status);

  // Not registered: the answer says so, the readers and table B still hear of it.
  const types::Guid other = remote_guid(1, 9, kWriterWithKeyKind);
  match(*first, other);
  EXPECT_TRUE(participant->notify_liveliness_changed(other, registered, per_participant));
  // Still only the first writer, because the table refused the second. The reader's log and the
  // per-participant table grow all the same.
  EXPECT_EQ(registered.lost, std::vector{remote});
  EXPECT_EQ(first_log.size(), 2u);
  EXPECT_EQ(per_participant.not_alive, (std::vector<std::pair<types::GuidPrefix, types::Guid>>{
                                           {remote_prefix(1), remote}, {remote_prefix(1), other}}));
}

TEST_F(LivelinessTest, LostWriterWithoutMatchedReadersIsStillMarkedInBothTables) {
  registered.registered.insert(remote_writer);
  // A reader with no match at all: both tables must be updated even though there is nobody to
  // tell.
  add_reader("Square");

  EXPECT_FALSE(participant->notify_liveliness_changed(remote_writer, registered, per_participant));

  EXPECT_EQ(registered.lost, std::vector{remote_writer});
  EXPECT_EQ(
      per_participant.not_alive,
      (std::vector<std::pair<types::GuidPrefix, types::Guid>>{{remote_prefix(1), remote_writer}}));
}

}  // namespace
}  // namespace zorvane::rtps::entities::participant::test_support
