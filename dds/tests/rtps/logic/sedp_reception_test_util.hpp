/*
 * Feeds serialized RTPS messages to a participant's SEDP logic and collects what they cause. SetUp
 * wires the participant through FakeWlpFactory, installs a callback that stores discovery events,
 * and then discovers participant 1, without which the builtin readers would have no proxy for its
 * SEDP writers. A test builds bytes with publication_data, subscription_data or builtin_data and
 * passes them to deliver, which parses them and calls the handler for each submessage. The outcome
 * is then read through mark, seen_events, sent or the participant's own tables.
 */
#pragma once

// A wired participant that knows remote participant 1, its writer-liveliness logic replaced by
// a recording fake, and the SEDP traffic of that remote built with the message creators and
// handed to the SEDP logic as the discovery unicast thread hands it.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/participant/endpoint_discovery.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/message_header.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/writer/writer_test_util.hpp"

namespace zorvane::rtps::logic::test_support::reception {

namespace topic = zorvane::builtin::topic;
namespace sub = messages::submessages;
using entities::participant::DiscoveredEndpointEvent;

// Records the HEARTBEATs the SEDP logic hands to writer liveliness.
struct HeartbeatWlp : entities::writer::test::FakeWlp {
  // The arguments of one call, reduced to what can be compared: whose HEARTBEAT it was, its count
  // and its final flag.
  struct Handed {
    types::Guid writer;
    std::uint32_t count;
    bool final_flag;
  };
  // Reports success without acting on the HEARTBEAT, so the SEDP logic carries on as if liveliness
  // had handled it.
  RtpsResult<void> handle_heartbeat(const sub::Heartbeat& heartbeat, const types::Guid& writer,
                                    bool final_flag) override {
    std::lock_guard lock(mutex);
    handed.push_back({writer, heartbeat.count, final_flag});
    return {};
  }
  // In the order of the calls. Written under the mutex inherited from FakeWlp, so a reader on
  // another thread has to take that mutex too.
  std::vector<Handed> handed;
};

// The real SPDP, SEDP and user-traffic logics with the recording writer liveliness.
class FakeWlpFactory final : public entities::ports::ProtocolLogicFactory {
 public:
  // Passing the request on to `logics` means that factory keeps the logics it made; the fixture
  // later asks it for the SPDP and SEDP ones.
  std::shared_ptr<entities::ports::SpdpLogic> make_spdp_logic(
      const std::shared_ptr<RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport,
      std::vector<common::SocketAddress> initial_peers) override {
    return logics.make_spdp_logic(participant, transport, std::move(initial_peers));
  }
  std::shared_ptr<entities::ports::SedpLogic> make_sedp_logic(
      const std::shared_ptr<RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    return logics.make_sedp_logic(participant, transport);
  }
  std::shared_ptr<entities::ports::UserLogic> make_user_logic(
      const std::shared_ptr<RtpsParticipant>& participant,
      const std::shared_ptr<transport::TransportPlugin>& transport) override {
    return logics.make_user_logic(participant, transport);
  }
  // Ignores its arguments and gives out the one recorder, so a test finds the recorded calls
  // through the factory.
  std::shared_ptr<entities::ports::WlpLogic> make_wlp_logic(
      const std::shared_ptr<RtpsParticipant>&,
      const std::shared_ptr<transport::TransportPlugin>&) override {
    return wlp;
  }

  LogicFactory logics;
  std::shared_ptr<HeartbeatWlp> wlp = std::make_shared<HeartbeatWlp>();
};

// Endpoint `key` of remote participant `n`: writers of kind 02, readers of kind 07.
inline types::Guid remote_writer(std::uint8_t key, std::uint8_t n = 1) {
  // For example, remote_writer(5) has the entity key 00 00 05 and the kind 02. remote_reader(5)
  // differs from it in the kind alone, so a key can be used once for each.
  return {peer_prefix(n), {{0, 0, key}, {0x02}}};
}
inline types::Guid remote_reader(std::uint8_t key, std::uint8_t n = 1) {
  return {peer_prefix(n), {{0, 0, key}, {0x07}}};
}

// Sets only the identity, the topic and the type. Everything else keeps the record's defaults, so
// endpoints built this way differ in policy only where a test changes one.
template <class Record>
Record announcement(const types::Guid& guid, std::string topic_name) {
  Record data;
  data.endpoint_guid = guid;
  data.topic_name = std::move(topic_name);
  data.type_name = "ShapeType";
  return data;
}
// The topic can be given separately from the GUID, which lets a test place one endpoint under two
// topics.
inline topic::PublicationBuiltinTopicData publication(const types::Guid& guid,
                                                      std::string topic_name = "Square") {
  return announcement<topic::PublicationBuiltinTopicData>(guid, std::move(topic_name));
}
inline topic::SubscriptionBuiltinTopicData subscription(const types::Guid& guid,
                                                        std::string topic_name = "Square") {
  return announcement<topic::SubscriptionBuiltinTopicData>(guid, std::move(topic_name));
}

class SedpReceptionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    participant = RtpsParticipant::create(0, 0, {"127.0.0.1"}, {}, {});
    participant->init_logics(transport, {}, factory);
    participant->set_sending_handler(queue);
    sedp = factory.logics.sedp();
    // Installed before the discovery below so that no event can be missed. The lambda captures the
    // fixture, so it must not be called after the fixture is gone.
    participant->set_endpoint_discovery_callback(
        std::make_shared<const entities::participant::EndpointDiscoveryCallback>(
            [this](const DiscoveredEndpointEvent& event) {
              std::lock_guard lock(events_mutex);
              events.push_back(event);
            }));
    // The prefix passed as the sender is that of the announced participant itself; an announcement
    // under another sender's prefix would be ignored.
    ASSERT_TRUE(handle_discovered_participant_data(*factory.logics.spdp(), peer_announcement(1),
                                                   peer_prefix(1), std::nullopt));
    // Drops whatever the discovery has already sent, so that sent() returns only what the test
    // itself causes.
    clear_sent();
  }
  void TearDown() override {
    // The monitor and the timers are stopped before the fixture's members go away.
    factory.logics.spdp()->stop_liveliness_monitor();
    // Timers are registered by GUID prefix and there may be none. They are stopped before the
    // entry is erased, so it isn't left behind for a later test.
    if (auto timers = utils::timer::TimerHandler::find(participant->guid_prefix())) timers->stop();
    utils::timer::TimerHandler::erase(participant->guid_prefix());
  }

  // Parses `bytes` and hands each builtin submessage to the SEDP logic; the first error.
  RtpsResult<void> deliver(const serialize::SharedBytes& bytes) {
    // Plays the receiving side: it is created with the local participant's prefix and a loopback
    // source address, and parsing fills it with the submessages.
    messages::MessageReceiver receiver(participant->guid_prefix(),
                                       common::SocketAddressV4{{127, 0, 0, 1}, 7410});
    auto parsed = messages::parse_rtps_message(receiver, bytes);
    EXPECT_TRUE(parsed);
    // EXPECT_TRUE doesn't end the function, so this return keeps a failed result from being
    // dereferenced below.
    if (!parsed) return tl::unexpected(std::move(parsed.error()));
    const MessageHeader header = MessageHeader::of(**parsed);
    for (const auto& s : receiver.entity_submessages()) {
      // Starts out as success, so a submessage kind without a case below is skipped and doesn't
      // end the loop.
      RtpsResult<void> done;
      switch (s.kind) {
        case messages::EntitySubmessageKind::Data:
          // Only DATA handling is also given the receiver; the other handlers work from the
          // headers and the submessage.
          done = sedp->handle_builtin_data(header, *s.header, s.as<sub::Data>(), receiver);
          break;
        case messages::EntitySubmessageKind::Heartbeat:
          done = sedp->handle_builtin_heartbeat(header, *s.header, s.as<sub::Heartbeat>());
          break;
        case messages::EntitySubmessageKind::AckNack:
          done = sedp->handle_builtin_acknack(header, *s.header, s.as<sub::AckNack>());
          break;
        case messages::EntitySubmessageKind::Gap:
          done = sedp->handle_builtin_gap(header, *s.header, s.as<sub::Gap>());
          break;
        default:
          break;
      }
      // Ends at the first failure; the submessages after it in the same message are not handed
      // over.
      if (!done) return done;
    }
    return {};
  }

  // One DATA of `writer` to `reader_id`: the payload as given, alive or disposed, with the
  // key hash of `key` when given.
  serialize::SharedBytes builtin_data(const types::Guid& writer, const types::EntityId& reader_id,
                                      types::SequenceNumber sn,
                                      std::span<const std::uint8_t> payload,
                                      std::optional<types::Guid> key = std::nullopt,
                                      bool disposed = false) {
    // Without `key`, the change keeps a default instance handle. An empty payload with `disposed`
    // set gives a withdrawal that identifies its endpoint by key hash alone.
    const entities::history::CacheChange change(
        disposed ? entities::history::ChangeKind::NotAliveDisposed
                 : entities::history::ChangeKind::Alive,
        writer, key ? types::InstanceHandle::from_guid(*key) : types::InstanceHandle{}, sn, payload,
        std::nullopt, 65000, 65000);
    std::vector<std::uint8_t> out;
    EXPECT_TRUE(messages::creation::create_data_message(change, participant->guid_prefix(),
                                                        reader_id, writer.entity_id, std::nullopt,
                                                        true, std::nullopt, out));
    return serialize::SharedBytes(std::move(out));
  }
  serialize::SharedBytes publication_data(const topic::PublicationBuiltinTopicData& data,
                                          types::SequenceNumber sn, std::uint8_t sender = 1) {
    // `sender` decides only which participant's SEDP writer sends this. The key hash comes from
    // the announced endpoint, so the two can belong to different participants.
    return builtin_data({peer_prefix(sender), builtin::kSedpPublicationsWriterId},
                        builtin::kSedpPublicationsReaderId, sn, *data.to_parameter_list(),
                        data.endpoint_guid);
  }
  serialize::SharedBytes subscription_data(const builtin::data::DiscoveredReaderData& data,
                                           types::SequenceNumber sn) {
    // Always sent by participant 1. The parameter list is written from the whole record, so a
    // content filter in it goes along with the subscription.
    return builtin_data({peer_prefix(1), builtin::kSedpSubscriptionsWriterId},
                        builtin::kSedpSubscriptionsReaderId, sn, *data.to_parameter_list(),
                        data.subscription.endpoint_guid);
  }

  const builtin::BuiltinPair& pair(builtin::BuiltinEndpoints::Pair which) const {
    return participant->builtin_endpoints().pair(which);
  }
  // The in-order mark of the builtin reader's proxy of remote participant 1's SEDP writer.
  types::SequenceNumber mark(builtin::BuiltinEndpoints::Pair which) const {
    // Builtin entity ids are the same in every participant, so the local writer's entity id joined
    // with the peer's prefix names the peer's writer.
    const auto& reader = *pair(which).reader;
    const auto proxy =
        reader.matched_writer_lookup({peer_prefix(1), pair(which).writer->guid().entity_id});
    // A missing proxy fails the test, but the unknown number is still returned, so the empty
    // lookup is never dereferenced.
    EXPECT_TRUE(proxy.has_value());
    return proxy ? proxy->expected_sn() : types::SEQUENCENUMBER_UNKNOWN;
  }
  std::vector<DiscoveredEndpointEvent> seen_events() {
    // Returns a copy made under the lock, so later events don't change what the test is looking
    // at.
    std::lock_guard lock(events_mutex);
    return events;
  }
  // The messages sent so far, parsed.
  std::vector<std::shared_ptr<const messages::RtpsMessage>> sent() {
    std::vector<std::shared_ptr<const messages::RtpsMessage>> out;
    std::lock_guard lock(transport->mutex);
    for (const auto& s : transport->sent) {
      // A message that doesn't parse is left out without failing the test, so the result can be
      // shorter than the transport's list.
      if (auto parsed = parse_sent(s.message)) out.push_back(std::move(parsed->message));
    }
    return out;
  }
  void clear_sent() {
    std::lock_guard lock(transport->mutex);
    transport->sent.clear();
  }

  std::shared_ptr<FakeTransport> transport = std::make_shared<FakeTransport>();
  std::shared_ptr<RecordingQueue> queue = std::make_shared<RecordingQueue>();
  FakeWlpFactory factory;
  std::shared_ptr<RtpsParticipant> participant;
  std::shared_ptr<SedpLogic> sedp;
  // Taken by the discovery callback and by seen_events, the two places that touch `events`.
  std::mutex events_mutex;
  std::vector<DiscoveredEndpointEvent> events;
};

// The submessages of kind T in `message`, in order.
template <class T>
std::vector<T> submessages_of(const messages::RtpsMessage& message) {
  std::vector<T> out;
  // The bodies are copied out, so the result stays valid after the message is gone. Submessages of
  // other kinds are skipped, and the result is empty if none fits.
  for (const auto& s : message.submessages.view()) {
    if (const auto* body = s.get_if<T>()) out.push_back(*body);
  }
  return out;
}

}  // namespace zorvane::rtps::logic::test_support::reception
