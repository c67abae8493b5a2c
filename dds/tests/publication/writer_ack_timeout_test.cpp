// Waiting for acknowledgements against a reliable reader that never acknowledges. The reader
// belongs to a hand-made peer on loopback, announced with the library's own message creators,
// so the writer's side is all real: discovery, matching, sending and the wait.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "dcps_entities/entities_test_support.hpp"
#include "publication/writer_test_support.hpp"
#include "rtps/builtin/builtin_endpoints.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"
#include "rtps/builtin/data/spdp_discovered_participant_data.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/participant/rtps_participant.hpp"
#include "rtps/messages/creation/acknack.hpp"
#include "rtps/messages/creation/data.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/spdp_message.hpp"
#include "transport/bridge_test_support.hpp"
#include "transport/hand_made_peer.hpp"

namespace zorvane::dcps::publication {
namespace {

using entities_testing::fails_with;
using infrastructure::DdsError;
using rtps::dcps_bridge::bridge_testing::HandMadePeer;
using rtps::dcps_bridge::bridge_testing::since;
using rtps::dcps_bridge::bridge_testing::within;
using std::chrono::milliseconds;
namespace types = zorvane::types;
namespace creation = rtps::messages::creation;

constexpr types::GuidPrefix kPeerPrefix{
    {0x01, 0x0f, 0xac, 0x4b, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
// Without a key, as the topic's type: a keyed reader would not match.
constexpr types::Guid kPeerReader{kPeerPrefix, {{0x00, 0x00, 0x01}, {0x04}}};

// The port of the first loopback UDPv4 locator (0 without one): the peer sends to loopback
// alone.
std::uint16_t loopback_port(const std::vector<types::Locator>& locators) {
  for (const auto& locator : locators) {
    if (locator.kind == types::LOCATOR_KIND_UDPv4 && locator.ipv4_octets()[0] == 127) {
      return static_cast<std::uint16_t>(locator.port);
    }
  }
  return 0;
}

// The peer's SPDP announcement: every builtin endpoint, both kinds of traffic at its socket.
std::optional<std::vector<std::uint8_t>> peer_announcement(const HandMadePeer& peer,
                                                           std::uint32_t domain_id) {
  namespace data = rtps::builtin::data;
  auto own = std::make_shared<data::SpdpDiscoveredParticipantData>(domain_id, kPeerPrefix,
                                                                   data::kLocalBuiltinEndpoints);
  own->metatraffic_unicast_locator_list = {peer.locator()};
  own->default_unicast_locator_list = {peer.locator()};
  auto message = rtps::messages::create_spdp_message(
      {.guid = own->guid, .domain_id = domain_id, .data = own}, std::nullopt);
  if (!message) return std::nullopt;
  auto bytes = message->write_to_vec();
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

// The peer's first SEDP subscription DATA to `to`: a reliable reader of "Square" at its socket.
std::optional<std::vector<std::uint8_t>> peer_subscription(const HandMadePeer& peer,
                                                           const types::GuidPrefix& to) {
  namespace builtin = rtps::builtin;
  rtps::builtin::data::DiscoveredReaderData reader;
  reader.subscription = zorvane::builtin::topic::SubscriptionBuiltinTopicData::reliable_default();
  reader.subscription.set_guid(kPeerReader);
  reader.subscription.topic_name = "Square";
  reader.subscription.type_name = "DynamicData";
  reader.subscription.unicast_locator_list = {peer.locator()};
  const types::Guid announcer{kPeerPrefix, builtin::kSedpSubscriptionsWriterId};
  const rtps::entities::history::CacheChange change(
      rtps::entities::history::ChangeKind::Alive, announcer,
      types::InstanceHandle::from_guid(kPeerReader), {0, 1}, *reader.to_parameter_list(),
      std::nullopt, 65000, 65000);
  std::vector<std::uint8_t> out;
  if (!creation::create_data_message(change, to, builtin::kSedpSubscriptionsReaderId,
                                     announcer.entity_id, std::nullopt, true, std::nullopt, out)) {
    return std::nullopt;
  }
  return out;
}

// Whether a DATA of `writer` reaches the peer within `limit`; what else it gets is skipped.
bool peer_receives_data_of(const HandMadePeer& peer, const types::Guid& writer,
                           milliseconds limit) {
  const auto start = rtps::dcps_bridge::bridge_testing::Clock::now();
  for (auto left = limit; left.count() > 0; left = limit - since(start)) {
    const auto bytes = peer.receive(left);
    if (!bytes) return false;
    rtps::messages::MessageReceiver receiver(kPeerPrefix,
                                             common::SocketAddressV4{{127, 0, 0, 1}, 0});
    const auto parsed =
        rtps::messages::parse_rtps_message(receiver, serialize::SharedBytes(*bytes));
    if (!parsed || (*parsed)->guid_prefix != writer.prefix) continue;
    for (const auto& s : receiver.entity_submessages()) {
      if (s.kind == rtps::messages::EntitySubmessageKind::Data &&
          s.as<rtps::messages::submessages::Data>().writer_id == writer.entity_id) {
        return true;
      }
    }
  }
  return false;
}

std::string unacknowledged_wait_times_out() {
  entities_testing::Scene scene;
  ZORVANE_REQUIRE(scene.participant);
  auto topic = scene.topic("Square");
  auto group = scene.publisher();
  ZORVANE_REQUIRE(topic && group);
  testing::qos::DataWriterQos reliable;
  reliable.reliability.kind = testing::qos::ReliabilityQosPolicyKind::Reliable;
  reliable.history.kind = testing::qos::HistoryQosPolicyKind::keep_all();
  auto writer = testing::make_writer(**group, *topic, reliable);
  ZORVANE_REQUIRE(writer);
  const auto rtps_writer = (*writer)->get_rtps_writer();
  const auto local = scene.participant->get_rtps_participant();
  ZORVANE_REQUIRE(rtps_writer && local);
  const auto& own = (*local)->participant_data();
  const std::uint16_t metatraffic = loopback_port(own.metatraffic_unicast_locator_list);
  const std::uint16_t user_traffic = loopback_port(own.default_unicast_locator_list);
  ZORVANE_REQUIRE(metatraffic != 0 && user_traffic != 0);

  HandMadePeer peer;
  ZORVANE_REQUIRE(peer.ready());
  const auto announcement = peer_announcement(peer, (*local)->domain_id());
  ZORVANE_REQUIRE(announcement && peer.send(*announcement, metatraffic));
  // Known before its subscription comes, or the SEDP reader would not take it.
  ZORVANE_REQUIRE(within(milliseconds(3000), [&] {
    return (*local)->remote_participant_proxy_data(kPeerPrefix).has_value();
  }));
  const auto subscription = peer_subscription(peer, (*local)->guid_prefix());
  ZORVANE_REQUIRE(subscription && peer.send(*subscription, metatraffic));
  ZORVANE_REQUIRE(within(milliseconds(5000), [&] {
    const auto matched = (*writer)->get_matched_subscriptions();
    return matched && matched->size() == 1;
  }));
  ZORVANE_REQUIRE((*writer)->get_matched_subscriptions()->front() ==
                  types::InstanceHandle::from_guid(kPeerReader));

  ZORVANE_REQUIRE((*writer)->write(std::vector<std::uint8_t>{0, 1, 0, 0}));
  const auto start = rtps::dcps_bridge::bridge_testing::Clock::now();
  const auto waited = (*writer)->wait_for_acknowledgments({0, 500'000'000});
  const auto took = since(start);
  ZORVANE_REQUIRE(fails_with(waited, DdsError::Kind::Timeout));
  ZORVANE_REQUIRE(took >= milliseconds(495));
  ZORVANE_REQUIRE(took < milliseconds(5000));
  // The sample went to the peer: the wait was for a reader the writer sends to.
  const types::Guid writer_guid = (*rtps_writer)->guid();
  ZORVANE_REQUIRE(peer_receives_data_of(peer, writer_guid, milliseconds(3000)));
  // Its acknowledgement ends the next wait: the peer's reader was the one waited for.
  const auto ack =
      creation::create_acknack_message(kPeerPrefix, (*local)->guid_prefix(), kPeerReader.entity_id,
                                       writer_guid.entity_id, {}, 1, {0, 2});
  ZORVANE_REQUIRE(ack && peer.send(ack->view(), user_traffic));
  ZORVANE_REQUIRE((*writer)->wait_for_acknowledgments({5, 0}));
  return "ok";
}

TEST(DataWriterAcknowledgements, WaitTimesOutWhileTheMatchedReaderNeverAcknowledges) {
  testing::run_writer_body(unacknowledged_wait_times_out);
}

}  // namespace
}  // namespace zorvane::dcps::publication
