// What a new compatible pair builds into the local endpoint: the starting marks of a reader
// proxy, the writer's heartbeat, reader locators, the preemptive ACKNACK timer, the same-host
// locator rewrite and the liveliness registrations.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <variant>
#include <vector>

#include "common/scoped_env_override.hpp"
#include "rtps/logic/sedp_matching_test_util.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using entities::reader::StatefulReader;
using entities::reader::StatelessReader;
using entities::writer::StatefulWriter;
using entities::writer::StatelessWriter;
using Reliability = qos::ReliabilityQosPolicyKind;
using Durability = qos::DurabilityQosPolicyKind;
using zorvane::test_support::ScopedEnvOverrides;

// All three readers match one writer that has already used numbers 1 to 5. A volatile reader has
// no claim to them, so they are irrelevant up to 5, and for best effort they also count as sent.
// For the transient-local reader the irrelevant mark stays at 0, which leaves 1 to 5 to be
// delivered.
TEST_F(SedpMatchingTest, StartMarksFollowTheReadersDurabilityAndReliability) {
  struct StartCase {
    const char* name;
    Reliability reliability;
    Durability durability;
    types::SequenceNumber highest_sent;
    types::SequenceNumber irrelevant_up_to;
    bool heartbeat_after;
  };
  const types::SequenceNumber five{0, 5};
  // The best-effort reader comes first: only a reliable one starts the heartbeat.
  const std::vector<StartCase> cases = {
      {"volatile best effort", Reliability::BestEffort, Durability::Volatile, five, five, false},
      {"volatile reliable", Reliability::Reliable, Durability::Volatile,
       types::SEQUENCENUMBER_UNKNOWN, five, true},
      {"transient local", Reliability::Reliable, Durability::TransientLocal,
       types::SEQUENCENUMBER_UNKNOWN, types::SequenceNumber{0, 0}, true},
  };
  PublicationData durable;
  // A transient-local writer can serve both volatile and transient-local readers, so durability
  // rules out none of the cases.
  durable.durability.kind = Durability::TransientLocal;
  auto writer = add_writer(durable);
  // Only moves the writer's counter to 5; the starting marks are derived from that number.
  for (int i = 0; i < 5; ++i) writer->next_sequence_number();
  std::uint8_t key = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SubscriptionData remote = remote_reader(++key, c.reliability);
    remote.durability.kind = c.durability;
    ASSERT_TRUE(sedp->match_local_writer(writer, remote));
    auto proxy = writer->matched_reader_lookup(remote.endpoint_guid);
    ASSERT_TRUE(proxy);
    EXPECT_EQ(proxy->highest_sent_sn, c.highest_sent);
    EXPECT_EQ(proxy->irrelevant_up_to_sn, c.irrelevant_up_to);
    EXPECT_EQ(proxy->acked_sn, types::SEQUENCENUMBER_UNKNOWN);
    EXPECT_EQ(proxy->reader_entity_id, remote.endpoint_guid.entity_id);
    EXPECT_EQ(proxy->unicast_locator_list, remote.unicast_locator_list);
    // The heartbeat belongs to the writer, not to a proxy, and the rows share the writer. Once a
    // reliable reader has started it, it stays active for later rows, so a best-effort row placed
    // after one could not expect false.
    EXPECT_EQ(writer->is_heartbeat_active(), c.heartbeat_after);
  }
  EXPECT_EQ(writer->publication_matched_status().current_count, 3);
}

// The counterpart of the test above: the reader is reliable, but the writer has handed out no
// sequence number, so there is nothing to announce.
TEST_F(SedpMatchingTest, WriterWithoutChangesStartsNoHeartbeat) {
  auto writer = add_writer();
  ASSERT_TRUE(sedp->match_local_writer(writer, remote_reader(1, Reliability::Reliable)));
  EXPECT_FALSE(writer->is_heartbeat_active());
}

TEST_F(SedpMatchingTest, StatelessWriterCountsOnlyReadersItCanReach) {
  auto writer = add_writer<StatelessWriter>();
  SubscriptionData remote = remote_reader(1);
  types::Locator unknown = remote.unicast_locator_list.front();
  // 99 is not a kind the writer can send to. With this locator in both lists the reader is left
  // without any reachable address, yet the match call itself still succeeds.
  unknown.kind = 99;
  remote.unicast_locator_list = {unknown};
  remote.multicast_locator_list = {unknown};

  ASSERT_TRUE(sedp->match_local_writer(writer, remote));
  EXPECT_TRUE(writer->reader_locators()->lock()->empty());
  EXPECT_EQ(writer->publication_matched_status().current_count, 0);
  // Announced again, it is still not counted: a count without a record could never go down.
  ASSERT_TRUE(sedp->match_local_writer(writer, remote));
  EXPECT_EQ(writer->publication_matched_status().current_count, 0);

  // Sendable ones get one record each, unicast first; the unknown one is skipped.
  SubscriptionData second = remote_reader(2);
  second.unicast_locator_list.push_back(unknown);
  second.multicast_locator_list = {udp4(239, 255, 0, 1, 7401)};
  ASSERT_TRUE(sedp->match_local_writer(writer, second));
  // Copies the records, so the checks below work on a fixed list.
  const auto records = *writer->reader_locators()->lock();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].locator, second.unicast_locator_list.front());
  EXPECT_EQ(records[1].locator, second.multicast_locator_list.front());
  // The count is per reader, not per locator: two records were added, but it rises by one.
  // Matching the same reader again below must not raise it further.
  EXPECT_EQ(writer->publication_matched_status().current_count, 1);
  ASSERT_TRUE(sedp->match_local_writer(writer, second));
  EXPECT_EQ(writer->publication_matched_status().current_count, 1);
}

// Whether a SendAckNack of `reader` for `writer` (final 0, after match 1) was posted.
bool acknack_posted(RecordingQueue& queue, const types::EntityId& reader,
                    const types::Guid& writer) {
  // seen() returns a copy made under the queue's lock, so the search is not disturbed by a timer
  // that posts meanwhile. The whole command is compared, so an ACKNACK for another pair or with
  // another count does not pass.
  for (const auto& command : queue.seen()) {
    const auto* acknack = std::get_if<ports::SendAckNack>(&command.payload);
    if (acknack != nullptr && *acknack == ports::SendAckNack{reader, writer, 0, 1}) return true;
  }
  return false;
}

// The delay is 10,000,000 ns, or 10 ms: short enough for tests that wait for the ACKNACK, and for
// one that sleeps long enough to show it never came.
qos::DataReaderQos quick_preemptive_acknack() {
  qos::DataReaderQos reader_qos;
  reader_qos.reader_reliability_extension.preemptive_acknack_delay = {0, 10'000'000};
  return reader_qos;
}

TEST_F(SedpMatchingTest, ReliableReaderSendsAPreemptiveAckNack) {
  auto reader = add_reader({}, kReaderKeyed, quick_preemptive_acknack());
  const PublicationData remote = remote_writer(1);
  ASSERT_TRUE(sedp->match_local_reader(reader, remote));
  // The ACKNACK comes from a timer and not from the match call, so it has to be polled for.
  EXPECT_TRUE(eventually(
      [&] { return acknack_posted(*queue, reader->entity_id(), remote.endpoint_guid); }));
  EXPECT_EQ(reader->subscription_matched_status().current_count, 1);
}

TEST_F(SedpMatchingTest, DisablePreemptiveArmsNoAckNack) {
  ScopedEnvOverrides env;
  // Set before the match, because that is when the timer would be armed.
  env.set("ZORVANE_DISABLE_PREEMPTIVE", "true");
  auto reader = add_reader({}, kReaderKeyed, quick_preemptive_acknack());
  const PublicationData remote = remote_writer(1);
  ASSERT_TRUE(sedp->match_local_reader(reader, remote));
  // Shows that the match itself went through; otherwise a missing ACKNACK would prove nothing
  // about the override.
  EXPECT_TRUE(reader->has_matched_writer(remote.endpoint_guid));
  // Ten times the delay is long enough for a timer that was armed to have fired.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_FALSE(acknack_posted(*queue, reader->entity_id(), remote.endpoint_guid));
}

// Looks for a HEARTBEAT meant for this one reader. Periodic writer HEARTBEATs are another command
// type and are passed over, so they cannot be mistaken for the preemptive one.
bool heartbeat_posted(RecordingQueue& queue, const types::EntityId& writer,
                      const types::Guid& reader) {
  for (const auto& command : queue.seen()) {
    const auto* heartbeat = std::get_if<ports::ReaderHeartbeat>(&command.payload);
    if (heartbeat != nullptr && *heartbeat == ports::ReaderHeartbeat{writer, reader, 1})
      return true;
  }
  return false;
}

// A zero initial delay fires at the next timer pass. The reader matched last is the marker:
// once its HEARTBEAT is posted, one armed for an earlier reader would have been posted too.
TEST_F(SedpMatchingTest, ReliableReaderGetsAPreemptiveHeartbeatUnlessDisabled) {
  struct PreemptiveCase {
    const char* name;
    Reliability reliability;
    const char* disable;  // ZORVANE_DISABLE_PREEMPTIVE, unset when null
    bool posted;
  };
  // Rows that expect no HEARTBEAT come before those that do, and the last row must be one that
  // posts, since the test waits for it. The value matters, not just the presence of the variable:
  // "1" and "true" disable, "0" does not.
  const std::vector<PreemptiveCase> cases = {
      {"best effort", Reliability::BestEffort, nullptr, false},
      {"disabled by 1", Reliability::Reliable, "1", false},
      {"disabled by true", Reliability::Reliable, "true", false},
      {"reliable", Reliability::Reliable, nullptr, true},
      {"not disabled by 0", Reliability::Reliable, "0", true},
  };
  PublicationData data;
  data.writer_reliability_extension.initial_heartbeat_delay = {0, 0};
  auto writer = add_writer(data);
  std::uint8_t key = 0;
  std::vector<types::Guid> readers;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Lives for one pass of the loop, so a value set for one row is gone before the next, and the
    // plain "reliable" row runs with the variable unset.
    ScopedEnvOverrides env;
    if (c.disable != nullptr) env.set("ZORVANE_DISABLE_PREEMPTIVE", c.disable);
    const SubscriptionData remote = remote_reader(++key, c.reliability);
    ASSERT_TRUE(sedp->match_local_writer(writer, remote));
    // Stored in row order, so readers[i] belongs to cases[i] in the final check.
    readers.push_back(remote.endpoint_guid);
  }
  ASSERT_TRUE(
      eventually([&] { return heartbeat_posted(*queue, writer->entity_id(), readers.back()); }));
  // Runs only after the marker has been seen, which is what makes the absence of a HEARTBEAT for
  // an earlier reader meaningful.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(heartbeat_posted(*queue, writer->entity_id(), readers[i]), cases[i].posted)
        << cases[i].name;
  }
}

TEST_F(SedpMatchingTest, PreemptiveHeartbeatWaitsForTheInitialDelay) {
  PublicationData data;
  data.writer_reliability_extension.initial_heartbeat_delay = {0, 300'000'000};
  auto writer = add_writer(data);
  const SubscriptionData remote = remote_reader(1, Reliability::Reliable);
  // Taken before arming, so the measured span includes the whole delay. The check asks for 290 ms
  // of the 300 ms and so leaves 10 ms of slack; there is no upper limit, as a slow run may take
  // longer.
  const auto armed = std::chrono::steady_clock::now();
  ASSERT_TRUE(sedp->arm_preemptive_heartbeat(*writer, remote.endpoint_guid));
  ASSERT_TRUE(eventually(
      [&] { return heartbeat_posted(*queue, writer->entity_id(), remote.endpoint_guid); }));
  EXPECT_GE(std::chrono::steady_clock::now() - armed, std::chrono::milliseconds(290));
  // One-shot: no second post.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  // The timer is armed directly, without a match, so no matched reader adds commands of its own
  // and the queue can be counted as a whole. The 400 ms sleep exceeds the 300 ms delay, so a
  // repeating timer would have posted again.
  EXPECT_EQ(queue->size(), 1u);
}

TEST_F(SedpMatchingTest, PreemptiveHeartbeatOfAGoneParticipantFails) {
  auto writer = add_writer();
  // Moving the pointer out leaves the fixture's member null, so TearDown finds no participant and
  // does not release it a second time.
  auto held = std::move(participant);
  release_participant(held, factory.logics);
  // Drops the last reference the test holds. The SEDP logic does not keep the participant alive,
  // so arming must report an error instead of reaching a destroyed object.
  held.reset();
  const auto armed = sedp->arm_preemptive_heartbeat(*writer, remote_reader(1).endpoint_guid);
  ASSERT_FALSE(armed);
  EXPECT_EQ(armed.error().code(), RtpsErrorCode::ArcUpgradeError);
  EXPECT_EQ(armed.error().message(), "Participant already dropped");
}

// Marks peer 1 as being on this host by caching the answer in the tracker, so the tests do not
// depend on how a same-host participant is detected.
class SameHostTest : public SedpMatchingTest {
 protected:
  void SetUp() override {
    SedpMatchingTest::SetUp();
    auto& tracker = factory.logics.spdp()->tracker();
    ASSERT_TRUE(tracker.admit(peer_prefix(1)));
    tracker.cache_same_host(peer_prefix(1), true);
  }
  static types::Locator on_this_host() { return udp4(127, 0, 0, 5, 7411); }
};

TEST_F(SameHostTest, LocatorsOfASameHostRemoteAreRewrittenToLoopback) {
  auto writer = add_writer();
  SubscriptionData remote = remote_reader(1);
  remote.unicast_locator_list = {on_this_host()};
  ASSERT_TRUE(sedp->match_local_writer(writer, remote));
  auto proxy = writer->matched_reader_lookup(remote.endpoint_guid);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->unicast_locator_list, std::vector<types::Locator>{udp4(127, 0, 0, 1, 7411)});
  // The stored announcement is the one received.
  EXPECT_EQ(proxy->subscription_data.unicast_locator_list, remote.unicast_locator_list);
}

TEST_F(SameHostTest, DisableSameHostLoopbackKeepsTheAnnouncedLocators) {
  ScopedEnvOverrides env;
  env.set("ZORVANE_DISABLE_SAME_HOST_LOOPBACK", "1");
  auto reader = add_reader();
  PublicationData remote = remote_writer(1);
  remote.unicast_locator_list = {on_this_host()};
  ASSERT_TRUE(sedp->match_local_reader(reader, remote));
  auto proxy = reader->matched_writer_lookup(remote.endpoint_guid);
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->unicast_locator_list(), remote.unicast_locator_list);
}

TEST_F(SedpMatchingTest, RemoteWithoutUnicastLocatorsGetsItsParticipantsDefaults) {
  participant->insert_remote_participant_proxy_data(peer_announcement(1));
  auto reader = add_reader<StatelessReader>();
  PublicationData remote = remote_writer(1);
  remote.unicast_locator_list.clear();
  ASSERT_TRUE(sedp->match_local_reader(reader, remote));
  auto stored = reader->matched_publication_data(remote.endpoint_guid);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->unicast_locator_list, peer_announcement(1).default_unicast_locator_list);
}

// A local writer is registered with its own liveliness and without a reader, while a remote writer
// is monitored on behalf of the local reader it matched. Stateful and stateless readers both lead
// to monitoring.
TEST_F(SedpMatchingTest, LivelinessRegistrationOfUserWritersOnly) {
  PublicationData own;
  own.liveliness = {qos::LivelinessQosPolicyKind::ManualByTopic, {3, 0}};
  auto writer = add_writer(own);
  ASSERT_TRUE(sedp->match_local_writer(writer, remote_reader(1)));

  auto reader = add_reader();
  PublicationData user = remote_writer(2);
  user.liveliness = {qos::LivelinessQosPolicyKind::ManualByParticipant, {4, 0}};
  ASSERT_TRUE(sedp->match_local_reader(reader, user));
  auto stateless = add_reader<StatelessReader>();
  ASSERT_TRUE(sedp->match_local_reader(stateless, remote_writer(3)));
  // A remote builtin writer is matched but not monitored.
  const PublicationData builtin_writer = remote_writer(4, 0xc2);
  ASSERT_TRUE(sedp->match_local_reader(reader, builtin_writer));
  EXPECT_TRUE(reader->has_matched_writer(builtin_writer.endpoint_guid));

  // The fake's lists are guarded by its mutex, so it is held for both comparisons.
  std::lock_guard lock(factory.wlp->mutex);
  using infrastructure::Duration;
  using Registration = FakeWlp::Registration;
  const std::vector<Registration> local = {Registration{
      writer->guid(), qos::LivelinessQosPolicyKind::ManualByTopic, Duration{3, 0}, std::nullopt}};
  // In the order of the matches: writer 2 with its own lease of 4 s, then writer 3, whose data was
  // left at the defaults, automatic and infinite. Comparing the full list also proves that builtin
  // writer 4 added no entry.
  const std::vector<Registration> monitored = {
      Registration{user.endpoint_guid, qos::LivelinessQosPolicyKind::ManualByParticipant,
                   Duration{4, 0}, reader->guid()},
      Registration{remote_guid(3, kWriterKeyed), qos::LivelinessQosPolicyKind::Automatic,
                   infrastructure::kDurationInfinite, stateless->guid()}};
  EXPECT_EQ(factory.wlp->registered_local, local);
  EXPECT_EQ(factory.wlp->registered_monitored, monitored);
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
