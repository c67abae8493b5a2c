#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "common/clock.hpp"
#include "common/scoped_env_override.hpp"
#include "infrastructure/qos/entity_qos.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"
#include "rtps/dcps_bridge/endpoints.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/sent_data_test_util.hpp"
#include "rtps/participant/participant_test_util.hpp"

namespace zorvane::rtps::dcps_bridge {
namespace {

namespace topic = zorvane::builtin::topic;
namespace sub = messages::submessages;
using builtin::BuiltinEndpoints;
using entities::participant::RtpsParticipant;
using logic::test_support::peer_announcement;
using logic::test_support::peer_prefix;
using logic::test_support::udp4;

// One announcement as the SEDP writer's history holds it.
struct HistoryEntry {
  // The sequence number shows the order of announcements, the instance tells which endpoint one
  // belongs to, and the shared change keeps the payload readable even after the history has
  // dropped it.
  entities::history::ChangeKind kind;
  types::InstanceHandle instance;
  types::SequenceNumber sn;
  entities::history::SharedCacheChange change;
};

// A participant wired with the protocol logic over a recording transport, with default
// unicast locators of its own, and its sending task replaced by a recording queue.
class BridgeEndpointsTest : public ::testing::Test {
 protected:
  // The order matters: the logics need the created participant, and the factory can hand out its
  // SEDP logic once init_logics has run.
  void SetUp() override {
    participant =
        RtpsParticipant::create(0, 0, {"127.0.0.1"}, {udp4(127, 0, 0, 1, 7410)}, {kUser1, kUser2});
    participant->init_logics(transport, {}, factory);
    participant->set_sending_handler(queue);
    sedp = factory.sedp();
  }
  void TearDown() override { logic::test_support::release_participant(participant, factory); }

  // An announcement on `topic_name` under a new GUID of `kind`.
  template <class Record>
  Record endpoint_record(std::uint8_t kind, bool reliable, const std::string& topic_name) {
    using infrastructure::qos::ReliabilityQosPolicyKind;
    // Each call takes a new GUID from the participant, so two records made with equal arguments
    // still describe two endpoints.
    Record data;
    data.endpoint_guid = participant->new_entity_guid(kind);
    data.topic_name = topic_name;
    data.type_name = "ShapeType";
    data.reliability.kind =
        reliable ? ReliabilityQosPolicyKind::Reliable : ReliabilityQosPolicyKind::BestEffort;
    return data;
  }
  topic::PublicationBuiltinTopicData publication(
      std::uint8_t kind = entities::participant::kWriterWithKeyKind, bool reliable = true,
      const std::string& topic_name = "Square") {
    return endpoint_record<topic::PublicationBuiltinTopicData>(kind, reliable, topic_name);
  }
  topic::SubscriptionBuiltinTopicData subscription(
      std::uint8_t kind = entities::participant::kReaderWithKeyKind, bool reliable = true,
      const std::string& topic_name = "Square") {
    return endpoint_record<topic::SubscriptionBuiltinTopicData>(kind, reliable, topic_name);
  }

  // Takes the record by non-const reference because creation extends its locator lists; afterwards
  // the caller's record is what was announced. A failure is reported here and gives null, so a
  // caller that uses the writer checks for null first.
  std::shared_ptr<entities::writer::RtpsWriter> writer_for(
      topic::PublicationBuiltinTopicData& data) {
    auto writer = create_rtps_writer(participant, sedp, data, nullptr);
    // The streamed text is evaluated only when the expectation fails, so error() is never asked of
    // a successful result.
    EXPECT_TRUE(writer) << writer.error().to_string();
    return writer ? *writer : nullptr;
  }
  std::shared_ptr<entities::reader::RtpsReader> reader_for(
      topic::SubscriptionBuiltinTopicData& data) {
    auto reader = create_rtps_reader(participant, sedp, data, {}, nullptr, nullptr);
    EXPECT_TRUE(reader) << reader.error().to_string();
    return reader ? *reader : nullptr;
  }

  // Copies the entries while holding the cache lock and releases it on return, so the tests
  // compare a snapshot in ascending sequence order, with the newest announcement last.
  std::vector<HistoryEntry> history(BuiltinEndpoints::Pair pair) {
    std::vector<HistoryEntry> entries;
    auto cache = participant->builtin_endpoints().pair(pair).writer->writer_cache()->lock();
    for (const auto& [sn, change] : cache->changes()) {
      entries.push_back({change->kind, change->instance_handle, sn, change});
    }
    return entries;
  }
  // Reads back what the participant sent through the recording transport. It accumulates over a
  // test unless transport->sent is cleared.
  std::vector<logic::test_support::SentData> sent_datas() {
    return logic::test_support::sent_data(*transport, participant->guid_prefix());
  }

  // The default unicast locators given to the participant in SetUp. They differ in address, so the
  // tests can also check their order.
  const types::Locator kUser1 = udp4(127, 0, 0, 1, 7411);
  const types::Locator kUser2 = udp4(127, 0, 0, 2, 7411);
  std::shared_ptr<zorvane::test_support::FakeTransport> transport =
      std::make_shared<zorvane::test_support::FakeTransport>();
  std::shared_ptr<logic::test_support::RecordingQueue> queue =
      std::make_shared<logic::test_support::RecordingQueue>();
  logic::LogicFactory factory;
  std::shared_ptr<RtpsParticipant> participant;
  std::shared_ptr<logic::SedpLogic> sedp;
};

TEST_F(BridgeEndpointsTest, FragmentSizeFollowsTheQosThenTheEnvironment) {
  struct Case {
    std::int32_t max_size;
    std::optional<const char*> env;
    std::int32_t expected;
  };
  // A positive QoS value wins over the variable (1200 against "1400"), and zero or less falls back
  // to it. Whatever the source, the result is capped at 65000: both 70000 from the QoS and "70000"
  // from the environment end there. With neither, the size is 65000.
  const Case cases[] = {
      {70000, std::nullopt, 65000}, {0, "1400", 1400},        {-5, "70000", 65000},
      {1200, "1400", 1200},         {0, std::nullopt, 65000}, {65000, "1", 65000},
  };
  for (const Case& c : cases) {
    // Declared inside the loop, so that one row's variable does not leak into the next and the
    // override lasts through both the creation and the check.
    zorvane::test_support::ScopedEnvOverrides env;
    if (c.env) env.set("ZORVANE_DATA_FRAG_SIZE", *c.env);
    auto data = publication();
    data.data_frag.max_size = c.max_size;
    auto writer = writer_for(data);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(writer->fragment_size(), c.expected) << c.max_size;
  }
}

// The entity kind gives the topic kind; any other kind builds, stores and announces nothing.
TEST_F(BridgeEndpointsTest, EntityKindDecidesTheTopicKindOrRefusesTheEndpoint) {
  // An empty topic_kind marks a kind that has to be refused.
  struct Case {
    std::uint8_t kind;
    std::optional<types::TopicKind> topic_kind;
  };
  const types::GuidPrefix own = participant->guid_prefix();
  // The refused rows are a built-in writer kind (0xc2) and a reader kind (0x07).
  const Case writer_cases[] = {{0x02, types::TopicKind::WithKey},
                               {0x03, types::TopicKind::NoKey},
                               {0xc2, std::nullopt},
                               {0x07, std::nullopt}};
  for (const Case& c : writer_cases) {
    auto data = publication();
    // The kind also goes into the key, which gives the rows distinct entity ids within the one
    // participant.
    data.endpoint_guid = {own, {{0, 1, c.kind}, {c.kind}}};
    // One locator of its own makes an early change visible: had the two defaults been appended
    // before the refusal, the list would hold 3 entries instead of 1.
    data.unicast_locator_list = {udp4(127, 0, 0, 9, 1)};
    // Counted anew for each row, since the accepted rows add announcements to the same history.
    const auto before = history(BuiltinEndpoints::kSedpPublications).size();
    auto writer = create_rtps_writer(participant, sedp, data, nullptr);
    if (c.topic_kind) {
      ASSERT_TRUE(writer) << int(c.kind);
      EXPECT_EQ((*writer)->topic_kind(), *c.topic_kind);
      // The checks below the branch are for refused kinds: the record, the endpoint table and the
      // history must be as they were before the call.
      continue;
    }
    ASSERT_FALSE(writer) << int(c.kind);
    EXPECT_EQ(writer.error().code(), RtpsErrorCode::InvalidEntityKind);
    EXPECT_EQ(writer.error().message(), "Invalid entity kind");
    EXPECT_EQ(data.unicast_locator_list.size(), 1u);
    EXPECT_EQ(participant->local_endpoints().writer(data.endpoint_guid.entity_id), nullptr);
    EXPECT_FALSE(participant->local_endpoints().publication("Square", data.endpoint_guid));
    EXPECT_EQ(history(BuiltinEndpoints::kSedpPublications).size(), before);
  }
  // The mirror image of the writer rows: here 0x02 is refused as a writer kind and 0xc7 as a
  // built-in one.
  const Case reader_cases[] = {{0x07, types::TopicKind::WithKey},
                               {0x04, types::TopicKind::NoKey},
                               {0x02, std::nullopt},
                               {0xc7, std::nullopt}};
  for (const Case& c : reader_cases) {
    auto data = subscription();
    // The 2 in the key keeps these ids apart from those of the writer rows, which have a 1 there.
    data.endpoint_guid = {own, {{0, 2, c.kind}, {c.kind}}};
    const auto before = history(BuiltinEndpoints::kSedpSubscriptions).size();
    auto reader = create_rtps_reader(participant, sedp, data, {}, nullptr, nullptr);
    if (c.topic_kind) {
      ASSERT_TRUE(reader) << int(c.kind);
      EXPECT_EQ((*reader)->topic_kind(), *c.topic_kind);
      continue;
    }
    ASSERT_FALSE(reader) << int(c.kind);
    EXPECT_EQ(reader.error().code(), RtpsErrorCode::InvalidEntityKind);
    EXPECT_EQ(reader.error().message(), "Invalid entity kind");
    EXPECT_EQ(participant->local_endpoints().reader(data.endpoint_guid.entity_id), nullptr);
    EXPECT_EQ(history(BuiltinEndpoints::kSedpSubscriptions).size(), before);
  }
}

TEST_F(BridgeEndpointsTest, ReliabilityChoosesTheStatefulOrTheStatelessEndpoint) {
  auto reliable_data = publication(entities::participant::kWriterWithKeyKind, true);
  auto best_effort_data = publication(entities::participant::kWriterWithKeyKind, false);
  auto reliable = writer_for(reliable_data);
  auto best_effort = writer_for(best_effort_data);
  // The concrete class is checked as well as the reported level, because the stateful or stateless
  // type decides which protocol behaviour the endpoint has.
  ASSERT_NE(std::dynamic_pointer_cast<entities::writer::StatefulWriter>(reliable), nullptr);
  EXPECT_EQ(reliable->reliability_level(), entities::endpoint::ReliabilityKind::Reliable);
  ASSERT_NE(std::dynamic_pointer_cast<entities::writer::StatelessWriter>(best_effort), nullptr);
  EXPECT_EQ(best_effort->reliability_level(), entities::endpoint::ReliabilityKind::BestEffort);
  // Push mode and the heartbeat period of 2 seconds are set on the best-effort writer as well.
  EXPECT_TRUE(best_effort->push_mode());
  EXPECT_EQ(best_effort->heartbeat_period(), (types::RtpsDuration{2, 0}));

  auto reliable_sub = subscription(entities::participant::kReaderWithKeyKind, true);
  auto best_effort_sub = subscription(entities::participant::kReaderWithKeyKind, false);
  auto reliable_reader = reader_for(reliable_sub);
  auto best_effort_reader = reader_for(best_effort_sub);
  EXPECT_NE(std::dynamic_pointer_cast<entities::reader::StatefulReader>(reliable_reader), nullptr);
  EXPECT_NE(std::dynamic_pointer_cast<entities::reader::StatelessReader>(best_effort_reader),
            nullptr);
  EXPECT_FALSE(reliable_reader->expects_inline_qos());
}

TEST_F(BridgeEndpointsTest, DefaultLocatorsAreAppendedToTheAnnouncement) {
  const auto defaults = participant_default_locators(*participant);
  // The helper returns the participant's own lists unchanged. There is no default multicast
  // locator, which is why the multicast lists below do not grow.
  EXPECT_EQ(defaults.unicast, (std::vector<types::Locator>{kUser1, kUser2}));
  EXPECT_TRUE(defaults.multicast.empty());

  const types::Locator own = udp4(127, 0, 0, 9, 5000);
  const types::Locator group = udp4(239, 255, 0, 9, 5001);
  auto data = publication();
  data.unicast_locator_list = {own};
  data.multicast_locator_list = {group};
  auto writer = writer_for(data);
  // The endpoint's own locator stays in front and the defaults follow in the participant's order.
  EXPECT_EQ(data.unicast_locator_list, (std::vector<types::Locator>{own, kUser1, kUser2}));
  EXPECT_EQ(data.multicast_locator_list, std::vector<types::Locator>{group});
  EXPECT_EQ(writer->unicast_locator_list(), defaults.unicast);
  // The announcement, the table and the writer's own data all carry the extended lists.
  const auto entries = history(BuiltinEndpoints::kSedpPublications);
  ASSERT_EQ(entries.size(), 1u);
  // Parses the serialized payload back, so the check covers the bytes a remote participant would
  // read and not just the record in memory.
  auto announced = topic::PublicationBuiltinTopicData::from_parameter_list(
      entries[0].change->data_payload.bytes());
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->unicast_locator_list, data.unicast_locator_list);
  EXPECT_EQ(participant->local_endpoints().publication("Square", data.endpoint_guid), data);
  EXPECT_EQ(writer->publication_data(), data);

  auto sub_data = subscription();
  sub_data.unicast_locator_list = {own};
  sub_data.multicast_locator_list = {group};
  // The returned reader is not needed; the effect on the record and on the table is what counts.
  reader_for(sub_data);
  EXPECT_EQ(sub_data.unicast_locator_list, (std::vector<types::Locator>{own, kUser1, kUser2}));
  EXPECT_EQ(sub_data.multicast_locator_list, std::vector<types::Locator>{group});
  EXPECT_EQ(participant->local_endpoints().subscription("Square", sub_data.endpoint_guid),
            sub_data);
}

// The announcement goes into the history under the endpoint's GUID; the endpoint is stored.
TEST_F(BridgeEndpointsTest, CreationStoresAndAnnouncesUnderTheEndpointsGuid) {
  auto data = publication();
  auto writer = writer_for(data);
  auto sub_data = subscription();
  auto reader = reader_for(sub_data);

  EXPECT_EQ(participant->local_endpoints().writer(data.endpoint_guid.entity_id), writer);
  EXPECT_EQ(participant->local_endpoints().writers_on("Square"),
            std::vector<std::shared_ptr<entities::writer::RtpsWriter>>{writer});
  EXPECT_EQ(participant->local_endpoints().reader(sub_data.endpoint_guid.entity_id), reader);

  const auto publications = history(BuiltinEndpoints::kSedpPublications);
  ASSERT_EQ(publications.size(), 1u);
  EXPECT_EQ(publications[0].kind, entities::history::ChangeKind::Alive);
  // Handle and GUID must correspond, since a later re-announcement or dispose finds its
  // predecessor in the history by this instance.
  EXPECT_EQ(publications[0].instance, types::InstanceHandle::from_guid(data.endpoint_guid));
  EXPECT_TRUE(publications[0].change->source_timestamp.has_value());
  // A timestamp that is present could still be the invalid time, which is what a clock set before
  // the epoch produces in a test further down.
  EXPECT_NE(*publications[0].change->source_timestamp, types::TIME_INVALID);

  const auto subscriptions = history(BuiltinEndpoints::kSedpSubscriptions);
  ASSERT_EQ(subscriptions.size(), 1u);
  EXPECT_EQ(subscriptions[0].instance, types::InstanceHandle::from_guid(sub_data.endpoint_guid));
  auto announced = builtin::data::DiscoveredReaderData::from_parameter_list(
      subscriptions[0].change->data_payload.bytes(), false);
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->subscription.endpoint_guid, sub_data.endpoint_guid);
  EXPECT_EQ(announced->subscription.topic_name, "Square");
}

// Every remote participant known at creation gets the announcement straight away, in list
// order, from the SEDP writer of the endpoint's kind to its reader; without a SEDP logic the
// history alone has it.
TEST_F(BridgeEndpointsTest, KnownRemoteParticipantsGetTheAnnouncementDirectly) {
  // With no remote participant known, the announcement goes into the history and nothing is sent.
  auto lonely = publication();
  writer_for(lonely);
  EXPECT_TRUE(sent_datas().empty());

  // Adding the two participants sends no announcement by itself: the four counted below all come
  // from the two creations that follow.
  participant->insert_remote_participant_proxy_data(peer_announcement(1));
  participant->insert_remote_participant_proxy_data(peer_announcement(2));
  auto data = publication();
  writer_for(data);
  auto sub_data = subscription();
  reader_for(sub_data);

  const auto datas = sent_datas();
  ASSERT_EQ(datas.size(), 4u);
  // The history also holds the announcement of the lonely writer, so the newest entry is the one
  // that must have been sent.
  const auto pub_sn = history(BuiltinEndpoints::kSedpPublications).back().sn;
  // The writer's announcement fills positions 0 and 1, the reader's 2 and 3. Within each pair the
  // destination is i % 2 + 1, so peers 1 and 2 alternate.
  for (std::size_t i = 0; i < datas.size(); ++i) {
    const bool publications = i < 2;
    EXPECT_EQ(datas[i].destination, peer_prefix(static_cast<std::uint8_t>(i % 2 + 1)));
    EXPECT_EQ(datas[i].data.writer_id, publications ? builtin::kSedpPublicationsWriterId
                                                    : builtin::kSedpSubscriptionsWriterId);
    EXPECT_EQ(datas[i].data.reader_id, publications ? builtin::kSedpPublicationsReaderId
                                                    : builtin::kSedpSubscriptionsReaderId);
    if (publications) {
      EXPECT_EQ(datas[i].data.writer_sn, pub_sn);
    }
  }

  // Forgets the four sends above, so that an empty list after the next creation means that nothing
  // new went out.
  transport->sent.clear();
  auto unsent = publication();
  // The second argument is the SEDP logic. Passing null skips the direct sending, but the creation
  // still succeeds and still enters the announcement into the history.
  ASSERT_TRUE(create_rtps_writer(participant, nullptr, unsent, nullptr));
  EXPECT_TRUE(sent_datas().empty());
  EXPECT_EQ(history(BuiltinEndpoints::kSedpPublications).back().instance,
            types::InstanceHandle::from_guid(unsent.endpoint_guid));
}

// A re-announcement replaces the endpoint's announcement and only its own: the history keeps
// one change per endpoint, the dispose of one endpoint leaves the other's in place.
TEST_F(BridgeEndpointsTest, ReannouncementKeepsOneAnnouncementPerEndpoint) {
  auto first_data = publication();
  auto first = writer_for(first_data);
  auto second_data = publication();
  auto second = writer_for(second_data);
  const auto first_handle = types::InstanceHandle::from_guid(first_data.endpoint_guid);
  const auto second_handle = types::InstanceHandle::from_guid(second_data.endpoint_guid);
  // Inserted after both creations, so what is sent from here on comes from the re-announcements.
  participant->insert_remote_participant_proxy_data(peer_announcement(1));

  // Holds the sequence number the first writer's announcement had just before each round: 1 after
  // the creation, then 3.
  std::vector<types::SequenceNumber> replaced;
  for (std::int32_t seconds : {5, 7}) {
    for (const auto& entry : history(BuiltinEndpoints::kSedpPublications)) {
      if (entry.instance == first_handle) replaced.push_back(entry.sn);
    }
    // A copy of the record as extended at creation, so apart from the deadline it equals the
    // previous announcement.
    auto changed = first_data;
    changed.deadline.period = infrastructure::Duration{seconds, 0};
    ASSERT_TRUE(announce_rtps_writer(participant, sedp, first, changed));

    const auto entries = history(BuiltinEndpoints::kSedpPublications);
    ASSERT_EQ(entries.size(), 2u);
    // The creations took numbers 1 and 2. Round one replaces 1 by 3 and round two replaces 3 by 4,
    // so the second writer's entry, still at 2, comes first in both rounds.
    EXPECT_EQ(entries[0].instance, second_handle);
    EXPECT_EQ(entries[1].instance, first_handle);
    EXPECT_GT(entries[1].sn, replaced.back());
    auto announced = topic::PublicationBuiltinTopicData::from_parameter_list(
        entries[1].change->data_payload.bytes());
    ASSERT_TRUE(announced);
    EXPECT_EQ(announced->deadline.period, (infrastructure::Duration{seconds, 0}));
    EXPECT_EQ(participant->local_endpoints().publication("Square", first_data.endpoint_guid),
              changed);
    EXPECT_EQ(first->publication_data(), changed);
    // The sends of both rounds pile up here, so the last one belongs to the current round.
    const auto datas = sent_datas();
    ASSERT_FALSE(datas.empty());
    EXPECT_EQ(datas.back().data.writer_sn, entries[1].sn);
  }
  // The first round took out the creation's announcement, the second the first round's.
  std::vector<types::SequenceNumber> removed;
  // The queue stands in for the participant's sending task and has recorded the commands meant for
  // it, among them one for each change taken out of a history.
  for (const auto& command : queue->seen()) {
    if (const auto* gone = std::get_if<entities::ports::ChangeRemoved>(&command.payload)) {
      EXPECT_EQ(gone->writer_id, builtin::kSedpPublicationsWriterId);
      removed.push_back(gone->sequence_number);
    }
  }
  // Sequence numbers are pairs of a high and a low part, so these are 1 and 3. The second writer's
  // 2 must not appear.
  EXPECT_EQ(removed, (std::vector<types::SequenceNumber>{{0, 1}, {0, 3}}));

  // Removing the writer puts a dispose in place of its announcement. The history keeps two
  // entries, and the first writer's is now the NotAliveDisposedUnregistered one.
  ASSERT_TRUE(participant->remove_local_writer("Square", first_data.endpoint_guid.entity_id));
  const auto after = history(BuiltinEndpoints::kSedpPublications);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].instance, second_handle);
  EXPECT_EQ(after[0].kind, entities::history::ChangeKind::Alive);
  EXPECT_EQ(after[1].instance, first_handle);
  EXPECT_EQ(after[1].kind, entities::history::ChangeKind::NotAliveDisposedUnregistered);
}

TEST_F(BridgeEndpointsTest, ReaderReannouncementCarriesItsFilterUnderItsGuid) {
  auto data = subscription();
  auto reader = reader_for(data);
  // A second reader, so that the order of the history shows which entry was replaced: after the
  // re-announcement this one comes first.
  auto other_data = subscription();
  reader_for(other_data);

  // Starts from the announced record without a filter; the deadline and the filter set next are
  // the two differences to be found in the new payload.
  builtin::data::DiscoveredReaderData changed{data, std::nullopt};
  changed.subscription.deadline.period = infrastructure::Duration{3, 0};
  changed.content_filter = zorvane::builtin::parameter_list::ContentFilterProperty{
      "Filtered", "Square", "DDSSQL", "x > %0", {"5"}};
  ASSERT_TRUE(announce_rtps_reader(participant, sedp, reader, changed));

  const auto entries = history(BuiltinEndpoints::kSedpSubscriptions);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].instance, types::InstanceHandle::from_guid(other_data.endpoint_guid));
  EXPECT_EQ(entries[1].instance, types::InstanceHandle::from_guid(data.endpoint_guid));
  auto announced = builtin::data::DiscoveredReaderData::from_parameter_list(
      entries[1].change->data_payload.bytes(), false);
  ASSERT_TRUE(announced);
  EXPECT_EQ(announced->content_filter, changed.content_filter);
  EXPECT_EQ(announced->subscription.deadline.period, (infrastructure::Duration{3, 0}));
  // The local table stores the subscription part. The filter is checked in the parsed announcement
  // above.
  EXPECT_EQ(participant->local_endpoints().subscription("Square", data.endpoint_guid),
            changed.subscription);
}

TEST_F(BridgeEndpointsTest, ClockBeforeTheEpochStampsTheInvalidTime) {
  auto data = publication();
  std::shared_ptr<entities::writer::RtpsWriter> writer;
  {
    // Outlives the participant's threads: a timer or liveliness request the writer posted may
    // still read it after the override ends.
    static common::ManualClock before_epoch(common::clock().monotonic(), -std::chrono::seconds(1));
    // Covers the creation alone. The wall clock reads one second before the epoch, which has no
    // valid RTPS timestamp, while the monotonic time starts from the real clock's reading.
    common::ScopedClockOverride override_clock(before_epoch);
    writer = writer_for(data);
  }
  auto entries = history(BuiltinEndpoints::kSedpPublications);
  ASSERT_EQ(entries.size(), 1u);
  // Such a clock does not make the creation fail: the announcement is stored with TIME_INVALID as
  // its timestamp.
  EXPECT_EQ(entries[0].change->source_timestamp, types::TIME_INVALID);

  // With the usual clock back, a re-announcement gets a valid timestamp. The history still has one
  // entry, because the new one replaces the first.
  ASSERT_TRUE(announce_rtps_writer(participant, sedp, writer, data));
  entries = history(BuiltinEndpoints::kSedpPublications);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_NE(entries[0].change->source_timestamp, types::TIME_INVALID);
}

// Against a participant whose logics are recording stand-ins.
class EndpointRegistrationTest : public entities::participant::test_support::ParticipantTest {};

TEST_F(EndpointRegistrationTest, UserWritersAreRegisteredForLivelinessBuiltinOnesOnlyStored) {
  using infrastructure::qos::LivelinessQosPolicyKind;
  topic::PublicationBuiltinTopicData data;
  data.endpoint_guid = participant->new_entity_guid(entities::participant::kWriterWithKeyKind);
  data.topic_name = "Square";
  data.liveliness.kind = LivelinessQosPolicyKind::ManualByTopic;
  data.liveliness.lease_duration = infrastructure::Duration{5, 0};
  // The stand-in SEDP logic is not the protocol's: nothing is sent or matched.
  auto writer = create_rtps_writer(participant, nullptr, data, nullptr);
  ASSERT_TRUE(writer);
  ASSERT_EQ(factory.wlp->registered_local.size(), 1u);
  EXPECT_EQ(factory.wlp->registered_local[0].writer, data.endpoint_guid);
  EXPECT_EQ(factory.wlp->registered_local[0].kind, data.liveliness.kind);
  EXPECT_EQ(factory.wlp->registered_local[0].lease_duration, data.liveliness.lease_duration);

  // The 0xc2 is a built-in writer kind, the same one that create_rtps_writer refuses above. This
  // writer is therefore built by hand and registered with the participant directly.
  const types::Guid builtin_guid{participant->guid_prefix(), {{0, 9, 0}, {0xc2}}};
  auto builtin_writer =
      std::make_shared<entities::writer::StatefulWriter>(entities::writer::WriterAttributes{
          .guid = builtin_guid,
          .reliability_level = entities::endpoint::ReliabilityKind::Reliable});
  ASSERT_TRUE(participant->register_local_writer("Builtin", builtin_writer));
  EXPECT_EQ(participant->local_endpoints().writer(builtin_guid.entity_id), builtin_writer);
  // Still the one user writer: the built-in one can be looked up in the table but was not handed
  // to the liveliness logic.
  EXPECT_EQ(factory.wlp->registered_local.size(), 1u);
}

// The shut-down's farewell disposes every local reader, then every local writer, each from the
// SEDP writer of its kind and under its own GUID; the first send error ends it.
TEST_F(EndpointRegistrationTest, ShutdownDisposesReadersThenWritersUnderTheirGuids) {
  // The reader is added last, yet it has to be disposed first, so the expected order cannot come
  // from the order of creation.
  auto first = add_stateful_writer("Square");
  auto second = add_stateless_writer("Circle");
  auto reader = add_reader("Square");

  const auto result = send_termination_announcements(*participant);
  // The three SEDP disposals have already gone out when the SPDP step fails, which shows that the
  // endpoints are disposed before the participant itself is.
  ASSERT_FALSE(result);  // the stand-in SPDP logic is not the protocol's
  EXPECT_EQ(result.error().message(), "SpdpLogic is not initialized");

  const auto& seen = factory.sedp->terminations;
  ASSERT_EQ(seen.size(), 3u);
  // The reader first, then the writers in the order they were added, reliable and best-effort
  // alike.
  const types::Guid expected[] = {reader->guid(), first->guid(), second->guid()};
  for (std::size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].sedp_writer.entity_id,
              i == 0 ? builtin::kSedpSubscriptionsWriterId : builtin::kSedpPublicationsWriterId);
    EXPECT_EQ(seen[i].change->kind, entities::history::ChangeKind::NotAliveDisposedUnregistered);
    EXPECT_EQ(seen[i].change->instance_handle, types::InstanceHandle::from_guid(expected[i]));
    // The change is written by the SEDP writer and names the endpoint just through its instance
    // handle, so the two ids must not be mixed up.
    EXPECT_EQ(seen[i].change->writer_guid.entity_id, seen[i].sedp_writer.entity_id);
  }

  // The endpoints are still registered, so a second call starts over. With the failure set, it
  // must stop after the first attempt, return that error and not reach the SPDP step.
  factory.sedp->terminations.clear();
  factory.sedp->failure = RtpsError(RtpsErrorCode::NotSent, "refused");
  const auto failed = send_termination_announcements(*participant);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().message(), "refused");
  EXPECT_EQ(factory.sedp->terminations.size(), 1u);
}

// The bridge's own operations reach its participant; its shut-down disposes what it made.
TEST(DcpsBridgeEndpoints, BridgeMakesAnnouncesAndFinallyDisposesItsEndpoints) {
  zorvane::test_support::ScopedEnvOverrides env;
  // The ports have to be set before DcpsBridge::create, which makes the participant.
  env.set("ZORVANE_META_PORT", "27420");
  env.set("ZORVANE_USER_PORT", "27421");
  // Declared before the bridge and so destroyed after it. The bridge works with its logics, and
  // the recorded terminations are read from them after the shut-down.
  entities::participant::test_support::FakeLogicFactory logics;
  auto bridge = DcpsBridge::create(0, infrastructure::qos::DomainParticipantQos{}, logics);
  ASSERT_TRUE(bridge) << bridge.error().to_string();
  const auto& participant = (*bridge)->rtps_participant();

  topic::PublicationBuiltinTopicData data;
  data.endpoint_guid = participant->new_entity_guid(entities::participant::kWriterNoKeyKind);
  data.topic_name = "Square";
  auto writer = (*bridge)->create_writer(data, nullptr);
  ASSERT_TRUE(writer) << writer.error().to_string();
  // The record started without locators, so after the creation its list is exactly the
  // participant's default list.
  EXPECT_EQ(data.unicast_locator_list,
            participant->participant_data().default_unicast_locator_list);
  EXPECT_FALSE(data.unicast_locator_list.empty());

  topic::SubscriptionBuiltinTopicData sub_data;
  sub_data.endpoint_guid = participant->new_entity_guid(entities::participant::kReaderNoKeyKind);
  sub_data.topic_name = "Square";
  auto reader = (*bridge)->create_reader(sub_data, {}, nullptr, nullptr);
  ASSERT_TRUE(reader) << reader.error().to_string();
  // The record sets no reliability, and its default leads to the stateless reader.
  EXPECT_NE(std::dynamic_pointer_cast<entities::reader::StatelessReader>(*reader), nullptr);
  ASSERT_TRUE((*bridge)->announce_reader(*reader, {sub_data, std::nullopt}));

  ASSERT_TRUE((*bridge)->shutdown());
  // Two disposals, one per endpoint: announcing the reader again above adds none. The reader comes
  // first although the writer was made before it.
  ASSERT_EQ(logics.sedp->terminations.size(), 2u);
  EXPECT_EQ(logics.sedp->terminations[0].change->instance_handle,
            types::InstanceHandle::from_guid(sub_data.endpoint_guid));
  EXPECT_EQ(logics.sedp->terminations[1].change->instance_handle,
            types::InstanceHandle::from_guid(data.endpoint_guid));
}

}  // namespace
}  // namespace zorvane::rtps::dcps_bridge
