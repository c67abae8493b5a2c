/*
 * Checks what removing a local writer or reader from a participant leaves behind. The tests first
 * build the state a removal has to undo, from fixture endpoints, hand-made announcements in an
 * SEDP writer's history and hand-made proxies. They then call remove_local_writer or
 * remove_local_reader and read the traces: the endpoint store, the matches held by other local
 * endpoints, the SEDP history and the calls recorded by the fake logics. The last two tests are
 * about timing: a removal waits for deliveries in progress, except when it is called from inside
 * one.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "participant_test_util.hpp"
#include "rtps/entities/reader/writer_proxy.hpp"
#include "rtps/entities/writer/reader_proxy.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/history/history_fakes.hpp"

namespace zorvane::rtps::entities::participant::test_support {
namespace {

using builtin::BuiltinEndpoints;

// Puts an announcement (or any payload) into an SEDP writer's history.
void announce(const writer::StatefulWriter& sedp_writer, const types::Guid& instance,
              std::span<const std::uint8_t> payload) {
  // The fixture's sedp() yields a const reference, so constness is cast away here to create a
  // change and add it.
  auto& writer = const_cast<writer::StatefulWriter&>(sedp_writer);
  // The instance handle is derived from the endpoint's guid. That handle is how the tests later
  // tell which endpoint an entry in the history belongs to.
  auto change = std::make_shared<const history::CacheChange>(
      writer.new_change(history::ChangeKind::Alive, payload,
                        types::InstanceHandle::from_guid(instance), std::nullopt));
  // The guard from lock() is a temporary that lives to the end of the expression, so the cache
  // stays locked for the whole add. A failed ASSERT leaves only this helper: the test is marked as
  // failed, but its caller runs on.
  ASSERT_TRUE(writer.writer_cache()->lock()->add_change_builtin(change, writer).has_value());
}

// Record is the publication or the subscription topic data. The caller has to pair it with the
// matching SEDP writer, as nothing here checks that the two belong together.
template <class Record>
void announce_record(const writer::StatefulWriter& sedp_writer, const types::Guid& endpoint) {
  Record record;
  record.endpoint_guid = endpoint;
  record.topic_name = "T";
  const auto bytes = record.to_builtin_parameters().to_parameter_list();
  announce(sedp_writer, endpoint, *bytes);
}

// A copy of the two fields the tests compare, so the result stays usable after the cache lock is
// released.
struct CacheEntry {
  history::ChangeKind kind;
  types::InstanceHandle instance;
};

// Keeps the order in which the cache iterates its changes. Tests that index into the result depend
// on it, for instance to find the dispose behind older announcements.
std::vector<CacheEntry> cache_of(const writer::StatefulWriter& sedp_writer) {
  std::vector<CacheEntry> entries;
  auto cache = sedp_writer.writer_cache()->lock();
  for (const auto& [sn, change] : cache->changes()) {
    entries.push_back({change->kind, change->instance_handle});
  }
  return entries;
}

class LocalRemovalTest : public ParticipantTest {
 protected:
  const writer::StatefulWriter& sedp(BuiltinEndpoints::Pair pair) {
    return *participant->builtin_endpoints().pair(pair).writer;
  }
  // A local reader with a writer proxy of `writer`.
  std::shared_ptr<reader::StatefulReader> reader_matched_with(const types::Guid& writer) {
    // The topic differs from the one named in the removal, so the match can go only if the removal
    // searches by guid across topics.
    auto reader = add_reader("other topic");
    topic::PublicationBuiltinTopicData data;
    data.endpoint_guid = writer;
    // EXPECT rather than ASSERT, because gtest's fatal assertions can be used only in functions
    // that return void.
    EXPECT_TRUE(reader->matched_writer_add(reader::WriterProxy(writer, {}, {}, data, nullptr)));
    return reader;
  }
  // A local writer with a reader proxy of `reader`.
  std::shared_ptr<writer::StatefulWriter> writer_matched_with(const types::Guid& reader) {
    auto writer = add_stateful_writer("other topic");
    topic::SubscriptionBuiltinTopicData data;
    data.endpoint_guid = reader;
    EXPECT_TRUE(writer->matched_reader_add(
        writer::ReaderProxy::for_user_reader(data, {}, {}, writer->last_change_sequence_number())));
    return writer;
  }
};

// A change a burst left waiting is sent before its writer goes, not lost with it.
TEST_F(LocalRemovalTest, WriterRemovalSendsWhatABurstLeftWaiting) {
  // The participant does not keep the handler alive, so this local has to hold the queue until the
  // test ends.
  const auto queue = std::make_shared<history::test_support::FakeSendingQueue>();
  participant->set_sending_handler(queue);
  auto writer = add_stateful_writer("T");
  // Counts how often the fake user logic was asked to send for this writer. It takes the mutex
  // itself, so it must not be called with that mutex held.
  const auto sends = [&] {
    std::lock_guard lock(factory.user->mutex);
    return std::count(factory.user->sent_by.begin(), factory.user->sent_by.end(), writer->guid());
  };
  // Time is passed in instead of being read at each add. The two changes are thus exactly one
  // microsecond apart however slow the machine is, and the second always falls into the burst.
  const auto t0 = std::chrono::steady_clock::now();
  for (int n = 0; n < 2; ++n) {
    auto change = std::make_shared<const history::CacheChange>(writer->new_change(
        history::ChangeKind::Alive, std::vector<std::uint8_t>{1}, {}, std::nullopt));
    ASSERT_TRUE(writer->writer_cache()->lock()->add_change_coalescing(
        change, *writer, t0 + std::chrono::microseconds(n)));
  }
  ASSERT_EQ(sends(), 1) << "the second change waits";
  ASSERT_TRUE(participant->remove_local_writer("T", writer->guid().entity_id).has_value());
  EXPECT_EQ(sends(), 2);
}

TEST_F(LocalRemovalTest, WriterRemovalReplacesItsAnnouncementByADisposeAndSendsIt) {
  const auto& publications = sedp(BuiltinEndpoints::kSedpPublications);
  auto removed = add_stateful_writer("T");
  auto kept = add_stateful_writer("T");
  const auto guid = removed->guid();
  announce_record<topic::PublicationBuiltinTopicData>(publications, guid);
  announce_record<topic::PublicationBuiltinTopicData>(publications, kept->guid());
  // A payload that no record produced, under a guid of its own. The removal has to pass over such
  // an entry and leave it in the history.
  const std::uint8_t garbage[] = {0xde, 0xad};
  announce(publications, remote_guid(9, 1, 0x02), garbage);
  auto matched_reader = reader_matched_with(guid);
  // A reliable reader that has not acknowledged a written change keeps the heartbeat running.
  topic::SubscriptionBuiltinTopicData remote_reader;
  remote_reader.endpoint_guid = remote_guid(8, 1, 0x07);
  remote_reader.reliability.kind = infrastructure::qos::ReliabilityQosPolicyKind::Reliable;
  ASSERT_TRUE(removed->matched_reader_add(writer::ReaderProxy::for_user_reader(
      remote_reader, {}, {}, removed->last_change_sequence_number())));
  auto change = std::make_shared<const history::CacheChange>(removed->new_change(
      history::ChangeKind::Alive, std::vector<std::uint8_t>{1}, {}, std::nullopt));
  ASSERT_TRUE(removed->writer_cache()->lock()->add_change(change, *removed).has_value());
  removed->schedule_heartbeat({0, 0x00400000});
  // The heartbeat may become active some time after the schedule call, so this polls up to 400
  // times at 5 ms, about two seconds in all.
  for (int i = 0; i < 400 && !removed->is_heartbeat_active(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Without this check the last expectation of the test could pass trivially, on a heartbeat that
  // had never started.
  ASSERT_TRUE(removed->is_heartbeat_active());

  ASSERT_TRUE(participant->remove_local_writer("T", guid.entity_id).has_value());

  // The old announcement is gone, the other two stay, the dispose comes last.
  const auto entries = cache_of(publications);
  // Three announcements went in (removed, kept, garbage); the removal takes one out and adds one
  // dispose, so 3 - 1 + 1 = 3.
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].instance, types::InstanceHandle::from_guid(kept->guid()));
  EXPECT_EQ(entries[1].instance, types::InstanceHandle::from_guid(remote_guid(9, 1, 0x02)));
  EXPECT_EQ(entries[2].kind, history::ChangeKind::NotAliveDisposedUnregistered);
  EXPECT_EQ(entries[2].instance, types::InstanceHandle::from_guid(guid));

  {
    // Each fake has its own mutex, taken in its own scope, so two of them are never held at once
    // here.
    std::lock_guard lock(factory.sedp->mutex);
    ASSERT_EQ(factory.sedp->terminations.size(), 1u);
    EXPECT_EQ(factory.sedp->terminations[0].sedp_writer, publications.guid());
    EXPECT_EQ(factory.sedp->terminations[0].change->kind,
              history::ChangeKind::NotAliveDisposedUnregistered);
    EXPECT_TRUE(factory.sedp->terminations[0].change->source_timestamp.has_value());
  }
  {
    std::lock_guard lock(factory.wlp->mutex);
    // Comparing with a one-element vector also proves that the call came exactly once and that the
    // kept writer was not reported.
    EXPECT_EQ(factory.wlp->unregistered_local, std::vector<types::Guid>{guid});
    EXPECT_EQ(factory.wlp->forgotten_monitored, std::vector<types::Guid>{guid});
  }
  {
    std::lock_guard lock(factory.user->mutex);
    EXPECT_EQ(factory.user->forgotten_writers, std::vector<types::Guid>{guid});
  }
  EXPECT_EQ(participant->local_endpoints().writer(guid.entity_id), nullptr);
  auto listed = participant->local_endpoints().writers_on("T");
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0], kept);
  EXPECT_FALSE(matched_reader->has_matched_writer(guid));
  EXPECT_FALSE(participant->local_endpoints().publication("T", guid).has_value());
  EXPECT_TRUE(participant->local_endpoints().publication("T", kept->guid()).has_value());
  // The test still holds `removed`, so the writer object outlives its removal. The heartbeat must
  // therefore be stopped by the removal itself and not by the writer's destructor.
  EXPECT_FALSE(removed->is_heartbeat_active());
}

TEST_F(LocalRemovalTest, StatelessWriterIsDisposedToo) {
  auto removed = add_stateless_writer("T");
  ASSERT_TRUE(participant->remove_local_writer("T", removed->guid().entity_id).has_value());
  // No announcement was put into the history beforehand, so the one entry found is the dispose
  // that the removal wrote.
  const auto entries = cache_of(sedp(BuiltinEndpoints::kSedpPublications));
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].instance, types::InstanceHandle::from_guid(removed->guid()));
  EXPECT_EQ(participant->local_endpoints().writer(removed->guid().entity_id), nullptr);
  // Once the last publication on a topic is gone, the lookup answers with no value instead of an
  // empty list.
  EXPECT_FALSE(participant->local_endpoints().publications_on("T").has_value());
}

// A failed termination send must not leave the endpoint half removed: the store entry and every
// match go, and the failure is still answered.
TEST_F(LocalRemovalTest, FailedTerminationStillFinishesTheRemoval) {
  // Stays set for the whole test, so the reader removal in the second half meets the same failure.
  // The fake still records the termination before it answers with this error.
  factory.sedp->failure = RtpsError(RtpsErrorCode::NotSent, "no route");
  auto writer = add_stateful_writer("T");
  auto matched_reader = reader_matched_with(writer->guid());
  auto result = participant->remove_local_writer("T", writer->guid().entity_id);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code(), RtpsErrorCode::NotSent);
  EXPECT_EQ(participant->local_endpoints().writer(writer->guid().entity_id), nullptr);
  EXPECT_FALSE(matched_reader->has_matched_writer(writer->guid()));
  EXPECT_FALSE(participant->local_endpoints().publications_on("T").has_value());

  auto reader = add_reader("R");
  auto matched_writer = writer_matched_with(reader->guid());
  result = participant->remove_local_reader("R", reader->guid().entity_id);
  ASSERT_FALSE(result.has_value());
  EXPECT_EQ(result.error().code(), RtpsErrorCode::NotSent);
  EXPECT_EQ(participant->local_endpoints().reader(reader->guid().entity_id), nullptr);
  EXPECT_FALSE(matched_writer->has_matched_reader(reader->guid()));
  EXPECT_FALSE(participant->local_endpoints().subscriptions_on("R").has_value());
}

TEST_F(LocalRemovalTest, UnknownEntityIdStillForgetsItsMatches) {
  // An id that was never given out. Its key is 0x004000, far above the few that the participant's
  // counter, which starts at 1, hands out in this test, so it cannot collide with the reader added
  // below.
  const types::EntityId gone{{0, 0x40, 0}, {0x02}};
  const types::Guid guid{participant->guid_prefix(), gone};
  auto matched_reader = reader_matched_with(guid);
  // An unknown id is answered with success. The stale match is dropped, but no dispose is written
  // and no termination is sent.
  EXPECT_TRUE(participant->remove_local_writer("T", gone).has_value());
  EXPECT_FALSE(matched_reader->has_matched_writer(guid));
  EXPECT_TRUE(cache_of(sedp(BuiltinEndpoints::kSedpPublications)).empty());
  std::lock_guard lock(factory.sedp->mutex);
  EXPECT_TRUE(factory.sedp->terminations.empty());
}

TEST_F(LocalRemovalTest, ReaderRemovalUsesTheSubscriptionsWriter) {
  const auto& subscriptions = sedp(BuiltinEndpoints::kSedpSubscriptions);
  auto reader = add_reader<reader::StatelessReader>("R");
  const auto guid = reader->guid();
  announce_record<topic::SubscriptionBuiltinTopicData>(subscriptions, guid);
  auto matched_writer = writer_matched_with(guid);

  ASSERT_TRUE(participant->remove_local_reader("R", guid.entity_id).has_value());
  const auto entries = cache_of(subscriptions);
  // The history holds one entry before and after the removal; what changes is its kind, from the
  // announcement to the dispose.
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].kind, history::ChangeKind::NotAliveDisposedUnregistered);
  EXPECT_EQ(entries[0].instance, types::InstanceHandle::from_guid(guid));
  EXPECT_TRUE(cache_of(sedp(BuiltinEndpoints::kSedpPublications)).empty());
  EXPECT_EQ(participant->local_endpoints().reader(guid.entity_id), nullptr);
  EXPECT_TRUE(participant->local_endpoints().readers_on("R").empty());
  EXPECT_FALSE(matched_writer->has_matched_reader(guid));
  EXPECT_FALSE(participant->local_endpoints().subscriptions_on("R").has_value());
  std::lock_guard lock(factory.user->mutex);
  EXPECT_EQ(factory.user->forgotten_readers, std::vector<types::Guid>{guid});
}

// A delivery that took the reader before it left the store finishes first.
TEST_F(LocalRemovalTest, ReaderRemovalWaitsForDeliveriesInProgress) {
  auto reader = add_reader("R");
  // Takes the reader as a delivery does. From here until end_processing the reader counts as in
  // use, and a removal has to wait.
  auto delivering = participant->local_endpoints().reader_for_delivery(reader->guid().entity_id);
  ASSERT_EQ(delivering, reader);
  std::atomic<bool> ended{false};
  std::thread delivery([&] {
    // Gives the main thread time to enter the removal. If this thread finished first, the test
    // would still pass but would not exercise the wait.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    // Set before end_processing, which is what lets the removal return. In the other order the
    // removal could return before the flag is stored, and the check below would fail at random.
    ended = true;
    delivering->end_processing();
  });
  ASSERT_TRUE(participant->remove_local_reader("R", reader->guid().entity_id).has_value());
  EXPECT_TRUE(ended.load());
  delivery.join();
}

// A listener of the reader that removes it would otherwise wait for its own delivery.
TEST_F(LocalRemovalTest, ReaderRemovedFromItsOwnListenerDoesNotWait) {
  // The reader holds the listener and the participant's store holds the reader, so a strong
  // pointer captured here would close a cycle and keep the participant alive.
  std::weak_ptr<RtpsParticipant> weak = participant;
  // Captured by reference and filled in after add_reader, because the id is drawn only there, when
  // the listener already exists.
  types::EntityId id{};
  // The outer optional tells whether the listener ran at all, the inner result what the removal
  // answered.
  std::optional<RtpsResult<void>> result;
  auto listener = std::make_shared<const endpoint::StatusCallback>(
      [&](std::uint32_t, endpoint::StatusSnapshot) {
        if (auto p = weak.lock()) result = p->remove_local_reader("R", id);
      });
  auto reader = add_reader("R", listener);
  id = reader->guid().entity_id;
  auto delivering = participant->local_endpoints().reader_for_delivery(id);
  const auto start = std::chrono::steady_clock::now();
  // The listener, and with it the removal, runs inside this call while the delivery still counts
  // as in progress. end_processing comes only after the call returns, so a removal that waited for
  // it here would block itself.
  delivering->notify_status(0x400, nullptr);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  delivering->end_processing();
  ASSERT_TRUE(result.has_value());
  EXPECT_TRUE(result->has_value());
  // A generous bound: it only has to separate an immediate return from one that waited.
  EXPECT_LT(elapsed, std::chrono::seconds(2));
  EXPECT_EQ(participant->local_endpoints().reader(id), nullptr);
}

}  // namespace
}  // namespace zorvane::rtps::entities::participant::test_support
