/*
 * Checks how the SEDP logic turns history changes, gaps and acknowledgements into messages for one
 * remote participant, and what it reports when it cannot send. Tests reach the logic through the
 * fixture, whose transport records each accepted send and can refuse one locator. A typical test
 * makes the remote known, fills a writer's history, calls one send method, then reads the recorded
 * messages back through the real parser. Since the remote has three locators, one logical message
 * shows up as three sends in locator order. The last test stands apart and takes publication data
 * through encoding and decoding.
 */
#include <gtest/gtest.h>

#include <variant>

#include "rtps/entities/history/cache_change.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/logic_test_util.hpp"
#include "rtps/logic/publication_decoding.hpp"
#include "rtps/messages/message_receiver.hpp"

namespace zorvane::rtps::logic::test_support {
namespace {

using builtin::BuiltinEndpoints;
namespace sub = messages::submessages;

// Refuses every send to `refused`; each send also notes how many commands the sending task had
// been given by then.
struct RefusingTransport : FakeTransport {
  // The note is taken before the refusal check, so refused attempts count too, although they never
  // reach the list of sent messages. The lock ends with its block, so a base send that takes the
  // same mutex cannot deadlock on it.
  transport::IoResult<void> send(std::span<const std::uint8_t> message,
                                 const transport::SendDestination& destination) override {
    {
      std::lock_guard lock(mutex);
      commands_before_send.push_back(queue ? queue->size() : 0);
    }
    const auto* to = std::get_if<transport::SendDestination::NetworkLocator>(&destination.form);
    // With `refused` unset nothing is refused, and a destination that is not a network locator
    // goes straight to the base send.
    if (to != nullptr && refused && to->locator == *refused) {
      return tl::unexpected(
          transport::IoError(transport::IoErrorKind::ConnectionRefused, "refused"));
    }
    return FakeTransport::send(message, destination);
  }

  std::optional<types::Locator> refused;
  std::shared_ptr<RecordingQueue> queue;
  std::vector<std::size_t> commands_before_send;
};

// One sent message, parsed, with where it was sent.
struct SentMessage {
  types::Locator locator;
  types::GuidPrefix destination;
  std::shared_ptr<const messages::RtpsMessage> message;

  // Returns null when no submessage has this type. The pointer leads into `message`, so it is
  // valid only while something still shares ownership of that message.
  template <class T>
  const T* first() const {
    for (const auto& s : message->submessages.view()) {
      if (const auto* body = s.get_if<T>()) return body;
    }
    return nullptr;
  }
};

class SedpSendTest : public WiredParticipantTest<RefusingTransport> {
 protected:
  // Remote participant 1, known with three metatraffic locators.
  void know_remote() {
    // The proxy is inserted directly instead of through a received announcement, so the discovery
    // answer does not add sends of its own. The ports are 7411 to 7413, which sets them apart from
    // the 7410 that the plain announcement carries.
    auto data = peer_announcement(1);
    data.metatraffic_unicast_locator_list = {meta(1), meta(2), meta(3)};
    participant->insert_remote_participant_proxy_data(data);
  }
  static types::Locator meta(std::uint8_t n) { return udp4(10, 1, 0, 1, 7410 + n); }

  std::vector<SentMessage> sent() {
    std::vector<SentMessage> out;
    std::lock_guard lock(transport->mutex);
    for (const auto& s : transport->sent) {
      // A new receiver per message keeps the destination prefix of one message from carrying over
      // into the next. A message that does not parse fails the test but is left out, so later
      // indexes would shift.
      messages::MessageReceiver receiver(participant->guid_prefix(),
                                         common::SocketAddressV4{{127, 0, 0, 1}, 7400});
      auto parsed = messages::parse_rtps_message(receiver, serialize::SharedBytes(s.message));
      EXPECT_TRUE(parsed);
      if (!parsed) continue;
      const auto& to = std::get<transport::SendDestination::NetworkLocator>(s.destination.form);
      out.push_back({to.locator, receiver.state().dest_guid_prefix, *parsed});
    }
    return out;
  }

  // Puts a change into the writer's history and sends nothing, so the sends a test counts come
  // from the call it makes afterwards. A failed assertion here leaves just this helper, and the
  // calling test goes on.
  void add_announcement(BuiltinEndpoints::Pair pair, std::uint8_t key) {
    auto& writer = *participant->builtin_endpoints().pair(pair).writer;
    const std::vector<std::uint8_t> payload{0x00, 0x03, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    auto change = std::make_shared<const entities::history::CacheChange>(writer.new_change(
        entities::history::ChangeKind::Alive, payload,
        types::InstanceHandle::from_guid({peer_prefix(key), {{0, 0, key}, {0x02}}}), std::nullopt));
    ASSERT_TRUE(writer.writer_cache()->lock()->add_change_builtin(change, writer));
  }
};

TEST_F(SedpSendTest, EveryLocatorOfAKnownRemoteIsTriedWhenOneFails) {
  const std::vector<std::uint8_t> bytes{1, 2, 3};
  // An unknown participant is no error: the result holds false. An error result would not compare
  // equal to false.
  EXPECT_EQ(sedp->send_to_participant(bytes, peer_prefix(1), "data"), false);
  EXPECT_TRUE(transport->sent.empty());

  know_remote();
  transport->refused = meta(1);
  EXPECT_EQ(sedp->send_to_participant(bytes, peer_prefix(1), "data"), true);
  // One refusal out of three leaves two sends and still gives true. The refused first locator is
  // not recorded, so index 0 is the second locator.
  ASSERT_EQ(transport->sent.size(), 2u);
  EXPECT_EQ(
      std::get<transport::SendDestination::NetworkLocator>(transport->sent[0].destination.form)
          .locator,
      meta(2));
  EXPECT_EQ(
      std::get<transport::SendDestination::NetworkLocator>(transport->sent[1].destination.form)
          .locator,
      meta(3));

  // Sending to a single locator has no other to fall back on, so the refusal becomes an error that
  // carries the label and the transport's text.
  const auto refused = sedp->send_to_locator(bytes, meta(1), "data");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), RtpsErrorCode::NotSent);
  EXPECT_EQ(refused.error().message(), "[data] SEDP Logic: Failed to send message: refused");
}

TEST_F(SedpSendTest, SedpDataGoesPublicationsFirstToTheRemoteReaders) {
  know_remote();
  ASSERT_TRUE(sedp->send_sedp_data_to_participant(peer_prefix(1)));
  EXPECT_TRUE(transport->sent.empty());

  // Subscriptions are added first on purpose: publications leading the output then proves the
  // order comes from the send, not from insertion.
  add_announcement(BuiltinEndpoints::kSedpSubscriptions, 7);
  add_announcement(BuiltinEndpoints::kSedpPublications, 8);
  ASSERT_TRUE(sedp->send_sedp_data_to_participant(peer_prefix(1)));
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 6u);
  for (std::size_t i = 0; i < messages.size(); ++i) {
    const bool publications = i < 3;
    const auto* data = messages[i].first<sub::Data>();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->writer_id, publications ? builtin::kSedpPublicationsWriterId
                                            : builtin::kSedpSubscriptionsWriterId);
    EXPECT_EQ(data->reader_id, publications ? builtin::kSedpPublicationsReaderId
                                            : builtin::kSedpSubscriptionsReaderId);
    EXPECT_EQ(messages[i].destination, peer_prefix(1));
    // Two announcements at three locators make six messages; index 4, for example, is the
    // subscriptions DATA at locator 4 % 3 + 1 = 2.
    EXPECT_EQ(messages[i].locator, meta(i % 3 + 1));
  }
}

TEST_F(SedpSendTest, AckNackAndGapsGoToTheRemoteLocators) {
  know_remote();
  // An empty gap list succeeds without sending a message.
  ASSERT_TRUE(sedp->send_gaps_to_participant(peer_prefix(1), builtin::kSedpPublicationsReaderId,
                                             builtin::kSedpPublicationsWriterId, {}));
  EXPECT_TRUE(transport->sent.empty());

  ASSERT_TRUE(sedp->send_gaps_to_participant(peer_prefix(1), builtin::kSedpPublicationsReaderId,
                                             builtin::kSedpPublicationsWriterId,
                                             {types::SequenceNumber{0, 2}}));
  const std::vector<types::SequenceNumber> missing{{0, 3}};
  ASSERT_TRUE(sedp->send_acknack_to_participant(peer_prefix(1), builtin::kSedpSubscriptionsReaderId,
                                                builtin::kSedpSubscriptionsWriterId, missing, 4,
                                                {0, 3}));
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 6u);
  // The three GAPs come first and the three ACKNACKs follow, so `i` and `i + 3` concern the same
  // locator.
  for (std::size_t i = 0; i < 3; ++i) {
    const auto* gap = messages[i].first<sub::Gap>();
    ASSERT_NE(gap, nullptr);
    EXPECT_EQ(gap->gap_start, (types::SequenceNumber{0, 2}));
    const auto* acknack = messages[i + 3].first<sub::AckNack>();
    ASSERT_NE(acknack, nullptr);
    EXPECT_EQ(acknack->count, 4u);
    EXPECT_EQ(acknack->writer_id, builtin::kSedpSubscriptionsWriterId);
    EXPECT_EQ(messages[i + 3].destination, peer_prefix(1));
  }
}

TEST_F(SedpSendTest, NothingIsSentForAGoneParticipant) {
  // Moving the pointer out leaves the fixture's member null, so the reset drops the test's last
  // reference while `sedp` lives on.
  auto held = std::move(participant);
  release_participant(held, factory);
  held.reset();
  const std::vector<std::uint8_t> bytes{1};
  const std::vector<types::SequenceNumber> none;
  // Mapping the bool away gives all four results one type and keeps the error.
  const RtpsResult<void> results[] = {
      sedp->send_to_participant(bytes, peer_prefix(1), "data").map([](bool) {}),
      sedp->send_sedp_data_to_participant(peer_prefix(1)),
      sedp->send_acknack_to_participant(peer_prefix(1), {}, {}, none, 1, {0, 1}),
      sedp->send_gaps_to_participant(peer_prefix(1), {}, {}, {types::SequenceNumber{0, 1}}),
  };
  for (const auto& result : results) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code(), RtpsErrorCode::ArcUpgradeError);
    EXPECT_EQ(result.error().message(), "Participant already dropped");
  }
  EXPECT_TRUE(transport->sent.empty());
}

// The answer to a new participant: its four commands are posted before the SEDP data leaves.
TEST_F(SedpSendTest, NewParticipantGetsTheSedpDataAfterTheFourCommands) {
  // Must be set before the announcement is received, or the note taken at the send would be 0.
  transport->queue = queue;
  add_announcement(BuiltinEndpoints::kSedpPublications, 8);
  ASSERT_TRUE(receive(peer_announcement(1)));
  EXPECT_EQ(queue->kinds(), (std::vector<std::uint8_t>{3, 4, 5, 1}));
  const auto messages = sent();
  ASSERT_EQ(messages.size(), 1u);
  ASSERT_NE(messages[0].first<sub::Data>(), nullptr);
  EXPECT_EQ(messages[0].locator, udp4(10, 1, 0, 1, 7410));
  // This is one entry of value 4, not four entries: a single send was attempted, and all four
  // commands were already queued. Data sent first would have noted 0.
  EXPECT_EQ(transport->commands_before_send, std::vector<std::size_t>{4});
}

TEST_F(SedpSendTest, SpdpResendGoesUnicastOnlyToAStillKnownParticipant) {
  const auto message =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  const auto remote =
      std::make_shared<const builtin::data::SpdpDiscoveredParticipantData>(peer_announcement(1));
  const ports::Duration period{2, 0};

  // The participant is unknown here as well, yet the missing message gives an error, whereas an
  // unknown participant with a message gives plain success.
  const auto missing = sedp->resend_spdp_to_participant(std::nullopt, period, remote, nullptr);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code(), RtpsErrorCode::DataNotSet);
  EXPECT_EQ(missing.error().message(), "Data is not set");

  // Not known (any more): nothing is sent.
  ASSERT_TRUE(sedp->resend_spdp_to_participant(std::nullopt, period, remote, message));
  EXPECT_TRUE(transport->sent.empty());

  know_remote();
  ASSERT_TRUE(sedp->resend_spdp_to_participant(std::nullopt, period, remote, message));
  // The sends follow the three locators of the stored proxy; `remote` itself still carries the
  // single one from the plain announcement.
  ASSERT_EQ(transport->sent.size(), 3u);
  for (std::uint8_t n = 1; n <= 3; ++n) {
    const auto& sent = transport->sent[n - 1];
    EXPECT_EQ(sent.message, *message);
    EXPECT_EQ(std::get<transport::SendDestination::NetworkLocator>(sent.destination.form).locator,
              meta(n));
  }
}

TEST(PublicationDecoding, AnnouncementReadsBack) {
  zorvane::builtin::topic::PublicationBuiltinTopicData data;
  data.endpoint_guid = {peer_prefix(1), {{0, 0, 1}, {0x02}}};
  data.topic_name = "Square";
  data.type_name = "ShapeType";
  const auto bytes = data.to_parameter_list();
  // Just the three fields set above are compared after the round trip.
  const auto decoded = decode_publication_data(*bytes, false);
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->endpoint_guid, data.endpoint_guid);
  EXPECT_EQ(decoded->topic_name, "Square");
  EXPECT_EQ(decoded->type_name, "ShapeType");
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support
