/*
 * Checks what a participant says about itself over SPDP: the announcement it builds, the farewell
 * it sends on leaving, and the sequence numbers that order the two. Messages come either from the
 * `create_...` calls of `spdp` or, after `send_termination`, from the recording transport. Where
 * content matters after transport they are parsed back, so the assertions read what a receiver
 * would. `wire()` sets the fixture up anew, so values read before it are not compared with values
 * read after it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <variant>

#include "rtps/logic/logic_test_util.hpp"
#include "rtps/messages/message_receiver.hpp"
#include "rtps/spdp_test_util.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using spdp_testing::data_of;

// A message as the transport saw it, parsed back.
std::shared_ptr<const messages::RtpsMessage> parse_announced(
    const std::vector<std::uint8_t>& bytes) {
  // The receiver takes on state while parsing, so each message gets a fresh one. A message that
  // does not parse comes back as null, which callers check before they dereference it.
  messages::MessageReceiver receiver(types::GuidPrefix{},
                                     common::SocketAddressV4{{127, 0, 0, 1}, 7400});
  auto parsed = messages::parse_rtps_message(receiver, serialize::SharedBytes(bytes));
  return parsed ? *parsed : nullptr;
}

// A failed build gives the unknown number instead of failing the test, so two failed builds would
// compare equal.
types::SequenceNumber writer_sn_of(const RtpsResult<SharedRtpsMessage>& message) {
  return message ? data_of(**message).writer_sn : types::SEQUENCENUMBER_UNKNOWN;
}

using SpdpAnnouncementTest = WiredParticipantTest<>;

TEST_F(SpdpAnnouncementTest, FarewellGoesToTheGroupAndEachPeerWithKeyHashThenStatusInfo) {
  infrastructure::PropertyQosPolicy properties;
  // Both peers sit in one property value; the blank after the comma must not spoil the second
  // address.
  properties.add_property(entities::participant::kInitialPeersProperty,
                          "127.0.0.1:7412, 127.0.0.1:7413", false);
  wire(properties);

  auto announcement = spdp->create_spdp_announcement(*participant);
  ASSERT_TRUE(announcement);
  // Inline QoS is what tells the two messages apart here: the announcement has none, the farewell
  // must have it.
  EXPECT_FALSE(data_of(**announcement).inline_qos.has_value());

  ASSERT_TRUE(spdp->send_termination());
  // One send covers the group and both peers: the peers travel as a list inside the multicast
  // destination, not as sends of their own.
  ASSERT_EQ(transport->sent.size(), 1u);
  const auto* multicast =
      std::get_if<transport::SendDestination::Multicast>(&transport->sent[0].destination.form);
  ASSERT_NE(multicast, nullptr);
  EXPECT_EQ(multicast->peers,
            (std::vector<common::SocketAddress>{common::SocketAddressV4{{127, 0, 0, 1}, 7412},
                                                common::SocketAddressV4{{127, 0, 0, 1}, 7413}}));

  const auto farewell = parse_announced(transport->sent[0].message);
  ASSERT_NE(farewell, nullptr);
  const auto& qos = data_of(*farewell).inline_qos;
  ASSERT_TRUE(qos.has_value());
  // Read back, the list ends with its sentinel.
  ASSERT_EQ(qos->parameters.size(), 3u);
  EXPECT_EQ(qos->parameters[0].pid, 0x0070);
  // The key hash is the participant's GUID itself, octet for octet, not a digest of it.
  EXPECT_TRUE(std::ranges::equal(qos->parameters[0].value, participant->guid().to_c_guid()));
  EXPECT_EQ(qos->parameters[1].pid, 0x0071);
  EXPECT_TRUE(
      std::ranges::equal(qos->parameters[1].value, std::array<std::uint8_t, 4>{0, 0, 0, 3}));
  EXPECT_EQ(qos->parameters[2].pid, 0x0001);
}

TEST_F(SpdpAnnouncementTest, FarewellOfAGoneParticipantFails) {
  // The fixture's pointer is moved out and then dropped, so the participant is gone while `spdp`
  // lives on. Each call below must report that as an error.
  auto held = std::move(participant);
  release_participant(held, factory);
  held.reset();
  const auto sent = spdp->send_termination();
  ASSERT_FALSE(sent);
  EXPECT_EQ(sent.error().code(), RtpsErrorCode::ArcUpgradeError);
  EXPECT_EQ(sent.error().message(), "Participant already dropped");
  EXPECT_EQ(spdp->stop_requested().error().code(), RtpsErrorCode::ArcUpgradeError);
  EXPECT_EQ(
      spdp->handle_participant_termination({peer_prefix(1), {}}, peer_prefix(1)).error().code(),
      RtpsErrorCode::ArcUpgradeError);
  EXPECT_TRUE(transport->sent.empty());
}

// A receiver that saw the start announcement must see the farewell and every changed record
// as newer; a repeat of unchanged data may keep its number.
TEST_F(SpdpAnnouncementTest, WriterNumbersRiseWithEveryChangeAndTheFarewell) {
  const auto start = writer_sn_of(spdp->create_spdp_announcement(*participant));
  // The unknown number is negative, so this also proves that the first build succeeded.
  EXPECT_GE(start.value(), 1);
  EXPECT_EQ(writer_sn_of(spdp->create_spdp_announcement(*participant)), start);
  // Building the farewell is enough to give it the next number; nothing has to be sent.
  EXPECT_EQ(writer_sn_of(spdp->create_spdp_termination_message(*participant)), start + 1);

  wire();
  const auto first = writer_sn_of(spdp->create_spdp_announcement(*participant));
  spdp->set_user_data({9});
  const auto changed = writer_sn_of(spdp->create_spdp_announcement(*participant));
  EXPECT_EQ(changed, first + 1);
  EXPECT_EQ(writer_sn_of(spdp->create_spdp_announcement(*participant)), changed);
  spdp->set_user_data({9});  // the same data: no change
  EXPECT_EQ(writer_sn_of(spdp->create_spdp_announcement(*participant)), changed);
  // Every copy of the farewell (multicast, then unicast to each remote) carries one number.
  EXPECT_EQ(writer_sn_of(spdp->create_spdp_termination_message(*participant)), changed + 1);
  EXPECT_EQ(writer_sn_of(spdp->create_spdp_termination_message(*participant)), changed + 1);
}

TEST_F(SpdpAnnouncementTest, UserDataSurvivesTheWireIntoTheParticipantTopic) {
  // Five octets are not a multiple of four, so the parameter is padded on the wire; the
  // comparisons below show that the padding is not taken for user data.
  const std::vector<std::uint8_t> user_data{0x01, 0x02, 0x03, 0x04, 0x05};
  wire({}, user_data);
  auto announcement = spdp->create_spdp_announcement(*participant);
  ASSERT_TRUE(announcement);
  const auto parsed = spdp_testing::over_the_wire(**announcement);
  ASSERT_NE(parsed, nullptr);
  const auto received = SpdpDiscoveredParticipantData::from_message(parsed.get(), 0);
  ASSERT_TRUE(received);
  EXPECT_EQ(received->data.user_data, user_data);
  EXPECT_EQ(received->data.builtin_topic_data().user_data.value, user_data);

  // Changed later, the next announcement carries the new data.
  spdp->set_user_data({0x0a});
  const auto again = spdp_testing::over_the_wire(**spdp->create_spdp_announcement(*participant));
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(SpdpDiscoveredParticipantData::from_message(again.get(), 0)->data.user_data,
            std::vector<std::uint8_t>{0x0a});

  // Without user data no PID_USER_DATA is written.
  wire();
  const auto plain = spdp_testing::over_the_wire(**spdp->create_spdp_announcement(*participant));
  ASSERT_NE(plain, nullptr);
  const auto ids = spdp_testing::parameter_ids(data_of(*plain).serialized_payload);
  // An empty list would also count zero below, so the payload must first prove to hold parameters.
  EXPECT_FALSE(ids.empty());
  EXPECT_EQ(std::ranges::count(ids, 0x002c), 0);
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
