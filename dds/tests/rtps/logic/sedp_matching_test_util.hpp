/*
 * Sets up both sides of a SEDP match in one process. SetUp creates a participant, has it build its
 * logics through RecordingWlpFactory, and keeps the SEDP logic that came out of it. add_writer and
 * add_reader create local endpoints under new GUIDs and register each one twice, as an entity and
 * as an announcement, while remote_writer and remote_reader only produce announcement data of peer
 * participant 1. Both sides share a topic and, by default, a type, so a test changes only the
 * policy it is about. Endpoints report into `statuses`, which status_kinds reads back.
 */
#pragma once

// A participant wired with the real SEDP logic, a recording liveliness logic and a recording
// sending queue, and the local and remote endpoints the matching tests pair.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "common/fake_transport.hpp"
#include "infrastructure/participant_properties.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/entities/reader/stateful_reader.hpp"
#include "rtps/entities/reader/stateless_reader.hpp"
#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/entities/writer/stateless_writer.hpp"
#include "rtps/logic/logic_factory.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/sedp_logic.hpp"
#include "rtps/logic/wlp_logic.hpp"
#include "rtps/writer/writer_test_util.hpp"

namespace zorvane::rtps::logic::test_support {

namespace topic = zorvane::builtin::topic;
namespace qos = infrastructure::qos;
using entities::writer::test::FakeWlp;
using entities::writer::test::StatusLog;
using SubscriptionData = topic::SubscriptionBuiltinTopicData;
using PublicationData = topic::PublicationBuiltinTopicData;

// The folder's logics, except a recording liveliness logic.
class RecordingWlpFactory final : public ports::ProtocolLogicFactory {
 public:
  // Forwarding to `logics` leaves that factory holding what it made, which is how the fixture gets
  // at the SEDP logic afterwards and what it passes to release_participant.
  std::shared_ptr<ports::SpdpLogic> make_spdp_logic(
      const std::shared_ptr<RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport,
      std::vector<common::SocketAddress> initial_peers) override {
    return logics.make_spdp_logic(participant, transport, std::move(initial_peers));
  }
  std::shared_ptr<ports::SedpLogic> make_sedp_logic(
      const std::shared_ptr<RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    return logics.make_sedp_logic(participant, transport);
  }
  std::shared_ptr<ports::UserLogic> make_user_logic(
      const std::shared_ptr<RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    return logics.make_user_logic(participant, transport);
  }
  // The flag is read when the participant asks for the logic, so setting it later doesn't change
  // the logic already given out.
  std::shared_ptr<ports::WlpLogic> make_wlp_logic(
      const std::shared_ptr<RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    if (!real_wlp) return wlp;
    auto made = logics.make_wlp_logic(participant, transport);
    // Shares ownership with the participant's pointer. The cast gives null if the object is of
    // another class, and TearDown then has nothing to stop.
    real = std::dynamic_pointer_cast<WlpLogic>(made);
    return made;
  }

  LogicFactory logics;
  // Exists in both modes, but with real_wlp set it isn't handed to the participant and so records
  // nothing from it.
  std::shared_ptr<FakeWlp> wlp = std::make_shared<FakeWlp>();
  // Set before the participant is wired: the folder's own liveliness logic instead, kept here.
  bool real_wlp = false;
  // Null unless real_wlp was set when the logic was made; TearDown tests it for that reason.
  std::shared_ptr<WlpLogic> real;
};

// Also the key under which the local endpoints are registered, so both sides of a pair end up on
// the same topic.
inline constexpr const char* kTopic = "Square";
// Only a default for local endpoints: add_writer and add_reader keep a type name that the caller
// has filled in.
inline constexpr const char* kType = "ShapeType";
// In RTPS the last octet of an entity id tells writers from readers and keyed from unkeyed ones,
// so an endpoint's GUID alone carries both facts.
inline constexpr std::uint8_t kWriterKeyed = 0x02;
inline constexpr std::uint8_t kReaderKeyed = 0x07;
inline constexpr std::uint8_t kReaderUnkeyed = 0x04;

// Remote endpoint `key` of kind `kind` of peer participant 1.
inline types::Guid remote_guid(std::uint8_t key, std::uint8_t kind) {
  // For example, remote_guid(5, 0x07) has the entity key 00 01 05 and the kind 07. The same key
  // with another kind is a different endpoint.
  return types::Guid{peer_prefix(1), types::EntityId{{0, 1, key}, types::EntityKind{kind}}};
}

// An announcement on the test topic, with the remote's user-traffic locator.
template <class Announcement>
Announcement announcement(const types::Guid& guid) {
  // Policies that are not set below keep the defaults of the announcement type.
  Announcement data;
  data.endpoint_guid = guid;
  data.topic_name = kTopic;
  data.type_name = kType;
  data.unicast_locator_list = {udp4(10, 1, 0, 1, 7411)};
  return data;
}

// Best effort unless asked otherwise, and keyed in any case; an unkeyed remote reader has to be
// put together from remote_guid and announcement.
inline topic::SubscriptionBuiltinTopicData remote_reader(
    std::uint8_t key,
    qos::ReliabilityQosPolicyKind reliability = qos::ReliabilityQosPolicyKind::BestEffort) {
  auto data = announcement<topic::SubscriptionBuiltinTopicData>(remote_guid(key, kReaderKeyed));
  data.reliability.kind = reliability;
  return data;
}
// Here the kind can be chosen, while the reliability stays at the default of the data type.
inline topic::PublicationBuiltinTopicData remote_writer(std::uint8_t key,
                                                        std::uint8_t kind = kWriterKeyed) {
  return announcement<topic::PublicationBuiltinTopicData>(remote_guid(key, kind));
}

class SedpMatchingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
    // The factory is called from here, so a subclass that changes it has to do so before this
    // SetUp runs.
    participant->init_logics(transport, {}, factory);
    participant->set_sending_handler(queue);
    // Has to follow init_logics, since the inner factory has no SEDP logic to give before it was
    // asked to make one.
    sedp = factory.logics.sedp();
  }
  // The real liveliness logic is stopped first, while the participant it was made for is still in
  // place.
  void TearDown() override {
    if (factory.real) factory.real->stop();
    release_participant(participant, factory.logics);
  }

  types::Guid local_guid(std::uint8_t kind) { return participant->new_entity_guid(kind); }

  // A local writer on the test topic, stored with its announcement; `data` is completed with
  // its GUID and the topic.
  template <class Writer = entities::writer::StatefulWriter>
  std::shared_ptr<Writer> add_writer(topic::PublicationBuiltinTopicData data = {},
                                     std::uint8_t kind = kWriterKeyed) {
    // Taken once and used for the entity, the announcement and the table entry, which must all
    // name the same endpoint.
    const types::Guid guid = local_guid(kind);
    data.endpoint_guid = guid;
    data.topic_name = kTopic;
    if (data.type_name.empty()) data.type_name = kType;
    // The entity's reliability follows from the writer class, not from `data`, whose own
    // reliability is announced as the caller set it. `kind` affects the GUID alone.
    entities::writer::WriterAttributes attributes{
        .guid = guid,
        .reliability_level = std::is_same_v<Writer, entities::writer::StatefulWriter>
                                 ? entities::endpoint::ReliabilityKind::Reliable
                                 : entities::endpoint::ReliabilityKind::BestEffort,
        .topic_kind = types::TopicKind::WithKey,
        .fragment_size = 1024,
        .status_listener = statuses.listener(),
        .publication_data = data,
        .owner = participant->services(),
    };
    std::shared_ptr<Writer> writer;
    // The two classes have different constructors; the branch not taken is discarded at compile
    // time, so neither class needs the other's signature.
    if constexpr (std::is_same_v<Writer, entities::writer::StatefulWriter>) {
      writer = std::make_shared<Writer>(std::move(attributes));
    } else {
      writer = std::make_shared<Writer>(std::move(attributes), true, types::RtpsDuration{2, 0});
    }
    participant->add_local_writer(kTopic, writer);
    // `data` was copied into the attributes above and not moved, because it is still needed here.
    participant->insert_publication(kTopic, guid, data);
    return writer;
  }

  // A local reader on the test topic, stored with its announcement; it reports to `log` (a
  // fixture member, which outlives the participant) or else to `statuses`.
  template <class Reader = entities::reader::StatefulReader>
  std::shared_ptr<Reader> add_reader(topic::SubscriptionBuiltinTopicData data = {},
                                     std::uint8_t kind = kReaderKeyed,
                                     qos::DataReaderQos reader_qos = {}, StatusLog* log = nullptr) {
    const types::Guid guid = local_guid(kind);
    data.endpoint_guid = guid;
    data.topic_name = kTopic;
    if (data.type_name.empty()) data.type_name = kType;
    // `reader_qos` goes to the entity and `data` to the announcement, and nothing here aligns
    // them: a test that relies on a policy in both places sets it twice.
    auto reader = std::make_shared<Reader>(entities::reader::ReaderAttributes{
        .guid = guid,
        .topic_kind = types::TopicKind::WithKey,
        .reliability_level = std::is_same_v<Reader, entities::reader::StatefulReader>
                                 ? entities::endpoint::ReliabilityKind::Reliable
                                 : entities::endpoint::ReliabilityKind::BestEffort,
        .status_listener = (log ? *log : statuses).listener(),
        .qos = std::move(reader_qos),
    });
    participant->add_local_reader(kTopic, reader);
    participant->insert_subscription(kTopic, guid, data);
    return reader;
  }

  // Every status kind reported so far, in order.
  std::vector<std::uint32_t> status_kinds() {
    // The log's own mutex is held while copying, so the caller compares a snapshot and needs no
    // lock.
    std::lock_guard lock(statuses.mutex);
    std::vector<std::uint32_t> kinds;
    for (const auto& entry : statuses.entries) kinds.push_back(entry.kind);
    return kinds;
  }

  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<RecordingQueue> queue = std::make_shared<RecordingQueue>();
  RecordingWlpFactory factory;
  std::shared_ptr<RtpsParticipant> participant;
  std::shared_ptr<SedpLogic> sedp;
  StatusLog statuses;
};

}  // namespace zorvane::rtps::logic::test_support
