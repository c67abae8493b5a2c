// SEDP DATA reception: the dispatch by entity ids, announcements stored, reported and
// withdrawn, and the receipts of the builtin readers.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/logic/sedp_reception_test_util.hpp"
#include "rtps/messages/spdp_message.hpp"
#include "xtypes/md5.hpp"

namespace zorvane::rtps::logic::test_support::reception {
namespace {

using builtin::BuiltinEndpoints;
using builtin::data::DiscoveredReaderData;
using entities::participant::ReaderDiscovered;
using entities::participant::ReaderRemoved;
using entities::participant::WriterDiscovered;
using entities::participant::WriterRemoved;
using types::SequenceNumber;

class SedpDataTest : public SedpReceptionTest {
 protected:
  // Looks under one topic only; an endpoint stored under several topics needs a call for each.
  bool published(const types::Guid& writer, const std::string& topic_name = "Square") const {
    return participant->local_endpoints().publication(topic_name, writer).has_value();
  }
  bool subscribed(const types::Guid& reader, const std::string& topic_name = "Square") const {
    return participant->local_endpoints().subscription(topic_name, reader).has_value();
  }
  // Counts what the local builtin reader has cached, which is separate from the endpoint tables
  // that published and subscribed look at.
  std::size_t builtin_changes(BuiltinEndpoints::Pair which) const {
    return pair(which).reader->reader_cache()->lock()->changes().size();
  }
  // Null when the reader has cached nothing. Tests that dereference the result directly must have
  // delivered something first.
  entities::history::SharedCacheChange last_builtin_change(BuiltinEndpoints::Pair which) const {
    const auto cache = pair(which).reader->reader_cache()->lock();
    return cache->changes().empty() ? nullptr : cache->changes().back();
  }
  // SPDP data of remote participant `n`, in a message whose header names `sender`.
  serialize::SharedBytes spdp_data(
      std::uint8_t n, const types::GuidPrefix& sender,
      std::optional<zorvane::builtin::parameter_list::InlineQos> qos = {}) {
    const auto data =
        std::make_shared<const builtin::data::SpdpDiscoveredParticipantData>(peer_announcement(n));
    auto message = messages::create_spdp_message({data->guid, 0, data, {0, 1}}, qos);
    EXPECT_TRUE(message);
    // Replaced after the message is built, so that the header can name a participant other than
    // the one the payload describes.
    message->guid_prefix = sender;
    auto bytes = message->write_to_vec();
    EXPECT_TRUE(bytes);
    return serialize::SharedBytes(std::move(*bytes));
  }
};

// Sends a publication payload under different entity ids. Each case announces a new GUID, so
// finding it in the table can only be due to that case's own message.
TEST_F(SedpDataTest, DispatchFollowsTheEntityIds) {
  struct Case {
    const char* name;
    types::EntityId writer_id;
    types::EntityId reader_id;
    // Stands for two effects at once: the endpoint is in the table and the publications reader's
    // mark has moved.
    bool stored;
  };
  // An unset reader id addresses whichever reader fits the writer, so it is stored like the
  // explicit one. A known writer id with the wrong reader id is not.
  const Case cases[] = {
      {"publications", builtin::kSedpPublicationsWriterId, builtin::kSedpPublicationsReaderId,
       true},
      {"publications to the unknown reader id", builtin::kSedpPublicationsWriterId, {}, true},
      {"publications to another reader", builtin::kSedpPublicationsWriterId,
       builtin::kSedpSubscriptionsReaderId, false},
      {"topics", builtin::kSedpTopicsWriterId, builtin::kSedpTopicsReaderId, false},
      {"type lookup requests", builtin::kTypeLookupRequestWriterId,
       builtin::kTypeLookupRequestReaderId, false},
      {"type lookup replies", builtin::kTypeLookupReplyWriterId, builtin::kTypeLookupReplyReaderId,
       false},
      {"user writer", {{0, 0, 9}, {0x02}}, {{0, 0, 9}, {0x07}}, false},
  };
  std::uint8_t key = 1;
  // The number that the publications reader expects next. The first two cases use 1 and 2, so the
  // remaining ones are all sent as 3 and must leave the mark there.
  SequenceNumber next{0, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto writer = remote_writer(key++);
    const auto before = mark(BuiltinEndpoints::kSedpPublications);
    // Success is expected in every case: data for ids that are not handled is passed over and is
    // not an error.
    EXPECT_TRUE(deliver(builtin_data({peer_prefix(1), c.writer_id}, c.reader_id, next,
                                     *publication(writer).to_parameter_list(), writer)));
    EXPECT_EQ(published(writer), c.stored);
    // Advanced before the comparison because the mark names the next number expected: once 1 is
    // stored, the mark must read 2.
    if (c.stored) ++next;
    EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), c.stored ? next : before);
  }
  // Participant messages are only entered as received, so their writer's HEARTBEATs stop asking
  // for them again.
  EXPECT_TRUE(deliver(builtin_data({peer_prefix(1), builtin::kParticipantMessageWriterId}, {},
                                   {0, 1}, std::vector<std::uint8_t>(24, 0))));
  // Number 1 was received, so 2 is next. The payload is all zeros and plays no part in this.
  EXPECT_EQ(mark(BuiltinEndpoints::kParticipantMessages), (SequenceNumber{0, 2}));
  // Subscriptions go to their own table and reader.
  const auto reader = remote_reader(3);
  // Starts at 1 again, as the subscriptions writer numbers its changes independently of the
  // publications writer.
  EXPECT_TRUE(deliver(subscription_data({subscription(reader), std::nullopt}, {0, 1})));
  EXPECT_TRUE(subscribed(reader));
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpSubscriptions), (SequenceNumber{0, 2}));
}

// Discovery and farewell both have to come from the participant they are about. Each is sent first
// under the header of participant 1, then under that of participant 3.
TEST_F(SedpDataTest, SpdpDataGoesThroughTheParticipantDiscovery) {
  auto known = [this](std::uint8_t n) {
    return participant->remote_participant_proxy_data(peer_prefix(n)).has_value();
  };
  // Only from its own participant.
  EXPECT_TRUE(deliver(spdp_data(3, peer_prefix(1))));
  // The mismatched message is ignored without an error: deliver succeeded, yet participant 3 stays
  // unknown.
  EXPECT_FALSE(known(3));
  EXPECT_TRUE(deliver(spdp_data(3, peer_prefix(3))));
  EXPECT_TRUE(known(3));

  // The farewell is carried by the inline QoS, so the same payload that announced participant 3
  // now removes it.
  const auto farewell = messages::spdp_farewell_inline_qos(peer_announcement(3).guid);
  EXPECT_TRUE(deliver(spdp_data(3, peer_prefix(1), farewell)));
  // Without the sender check on this path too, any peer's message could drop participant 3
  // together with its endpoints.
  EXPECT_TRUE(known(3));
  EXPECT_TRUE(deliver(spdp_data(3, peer_prefix(3), farewell)));
  EXPECT_FALSE(known(3));
}

// Follows a new writer, an update of it and a content-filtered reader through the three places
// where reception leaves a trace: the endpoint table, the builtin reader and the listener.
TEST_F(SedpDataTest, AnnouncementsAreStoredReportedAndRecorded) {
  const auto writer = remote_writer(5);
  auto announced = publication(writer);
  ASSERT_TRUE(deliver(publication_data(announced, {0, 1})));
  // The change of partition tells the two announcements apart, so the stored record shows which
  // one was applied last.
  announced.partition.name = {"p"};
  ASSERT_TRUE(deliver(publication_data(announced, {0, 2})));

  const auto stored = participant->local_endpoints().publication("Square", writer);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->partition.name, std::vector<std::string>{"p"});
  // Numbers 1 and 2 were received in order, which puts the next expected number at 3.
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), (SequenceNumber{0, 3}));
  // The table keeps one record per endpoint, but the builtin reader's cache holds a change for
  // each announcement.
  EXPECT_EQ(builtin_changes(BuiltinEndpoints::kSedpPublications), 2u);
  const auto change = last_builtin_change(BuiltinEndpoints::kSedpPublications);
  EXPECT_EQ(change->kind, entities::history::ChangeKind::Alive);
  // The instance is the announced endpoint, not the SEDP writer that sent the announcement.
  EXPECT_EQ(change->instance_handle, types::InstanceHandle::from_guid(writer));

  const auto reader = remote_reader(6);
  // The filter travels with the announcement, next to the subscription data and not inside it.
  const DiscoveredReaderData filtered{subscription(reader),
                                      zorvane::builtin::parameter_list::ContentFilterProperty{
                                          "Filtered", "Square", "DDSSQL", "x > 1", {}}};
  const auto bytes = subscription_data(filtered, {0, 1});
  ASSERT_TRUE(deliver(bytes));
  EXPECT_TRUE(subscribed(reader));

  const auto events = seen_events();
  // Two events for the writer and one for the reader, in the order of delivery.
  ASSERT_EQ(events.size(), 3u);
  ASSERT_TRUE(std::holds_alternative<WriterDiscovered>(events[0]));
  EXPECT_EQ(std::get<WriterDiscovered>(events[0]).data.endpoint_guid, writer);
  ASSERT_TRUE(std::holds_alternative<WriterDiscovered>(events[1]));
  // An update is reported as another WriterDiscovered, carrying the complete new record as it is
  // in the table.
  EXPECT_EQ(std::get<WriterDiscovered>(events[1]).data, *stored);
  ASSERT_TRUE(std::holds_alternative<ReaderDiscovered>(events[2]));
  EXPECT_EQ(std::get<ReaderDiscovered>(events[2]).data,
            *participant->local_endpoints().subscription("Square", reader));
  // The reader stays filed under the related topic; the filtered topic's name doesn't replace it.
  EXPECT_EQ(std::get<ReaderDiscovered>(events[2]).data.topic_name, "Square");
}

// An endpoint's announcements apply in their writer's order, whatever order they come in: when
// a QoS changes, the repair of the announcement it replaced may still be on its way and come
// after the update, and must not bring the old QoS back. What is dropped still counts as
// received, so it is not asked for again.
TEST_F(SedpDataTest, AnAnnouncementNoNewerThanTheOneAppliedChangesNothing) {
  struct Case {
    const char* name;
    std::int64_t first;
    std::int64_t second;
    // The user data of the announcement that stands: 1 the first's, 2 the second's.
    std::uint8_t standing;
  };
  // The cases share one SEDP writer, so their numbers add up across them. After 1 and 2 the mark
  // is 3; 4 leaves it there, 3 takes it to 5, and 5 takes it to 6, where the repeated 5 changes
  // nothing. That is why the check after the loop expects 6.
  const Case cases[] = {
      {"a newer one replaces it", 1, 2, 2},
      {"an older one after it", 4, 3, 1},
      {"the same number again", 5, 5, 1},
  };
  struct Kind {
    const char* name;
    BuiltinEndpoints::Pair pair;
  };
  const Kind kinds[] = {{"publications", BuiltinEndpoints::kSedpPublications},
                        {"subscriptions", BuiltinEndpoints::kSedpSubscriptions}};
  for (const Kind& kind : kinds) {
    // Chooses the table and the message builder, so that both kinds of endpoint go through the
    // same cases.
    const bool publications = kind.pair == BuiltinEndpoints::kSedpPublications;
    std::uint8_t key = 1;
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(kind.name) + ": " + c.name);
      // A new endpoint for each case, so that no number applied to an earlier one has a say in
      // which announcement stands.
      const types::Guid endpoint = publications ? remote_writer(key++) : remote_reader(key++);
      // The user data byte marks which announcement it is: 1 for the first and 2 for the second.
      const auto announce = [&](std::int64_t sn, std::uint8_t user_data) {
        const auto number = SequenceNumber::from_value(sn);
        if (publications) {
          auto data = publication(endpoint);
          data.user_data.value = {user_data};
          return deliver(publication_data(data, number));
        }
        auto data = subscription(endpoint);
        data.user_data.value = {user_data};
        return deliver(subscription_data({data, std::nullopt}, number));
      };
      // Empty if the endpoint isn't stored, which can't be mistaken for the one-byte values
      // compared below.
      const auto standing = [&]() -> std::vector<std::uint8_t> {
        if (publications) {
          const auto stored = participant->local_endpoints().publication("Square", endpoint);
          return stored ? stored->user_data.value : std::vector<std::uint8_t>{};
        }
        const auto stored = participant->local_endpoints().subscription("Square", endpoint);
        return stored ? stored->user_data.value : std::vector<std::uint8_t>{};
      };
      ASSERT_TRUE(announce(c.first, 1));
      // Counted after the first announcement, so the differences checked below are due to the
      // second alone.
      const auto events = seen_events().size();
      const auto changes = builtin_changes(kind.pair);
      ASSERT_TRUE(announce(c.second, 2));
      EXPECT_EQ(standing(), std::vector<std::uint8_t>{c.standing});
      // Only an announcement that applies is reported, to the listeners and the builtin reader.
      const std::size_t reported = c.standing == 2 ? 1 : 0;
      EXPECT_EQ(seen_events().size(), events + reported);
      EXPECT_EQ(builtin_changes(kind.pair), changes + reported);
    }
    // Every number up to the last was recorded as received, the dropped ones too.
    EXPECT_EQ(mark(kind.pair), (SequenceNumber{0, 6}));
  }
}

// The order is kept for as long as the sender is known: a participant gone and found again (a
// new one under the same prefix numbers its changes from 1 again) is heard from the start.
TEST_F(SedpDataTest, AParticipantFoundAgainIsHeardFromItsFirstNumber) {
  // One reader GUID is used before and after the participant's absence, so a number remembered for
  // it would still apply.
  const auto reader = remote_reader(4);
  const auto announce = [&](std::int64_t sn, std::uint8_t user_data) {
    auto data = subscription(reader);
    data.user_data.value = {user_data};
    return deliver(subscription_data({data, std::nullopt}, SequenceNumber::from_value(sn)));
  };
  const auto standing = [&] {
    const auto stored = participant->local_endpoints().subscription("Square", reader);
    return stored ? stored->user_data.value : std::vector<std::uint8_t>{};
  };
  // Applied although 1 and 2 have not arrived: an announcement doesn't wait for the missing
  // numbers before it.
  ASSERT_TRUE(announce(3, 1));
  ASSERT_TRUE(participant->remove_remote_participant(peer_prefix(1)));
  // Removing the participant takes its endpoints out of the tables as well.
  EXPECT_TRUE(standing().empty());
  // Needed before anything more is sent: the builtin readers record receipts only for a writer
  // they have a proxy of, and discovery sets that up.
  ASSERT_TRUE(handle_discovered_participant_data(*factory.logics.spdp(), peer_announcement(1),
                                                 peer_prefix(1), std::nullopt));
  // Had the 3 from before the removal been remembered, this 1 would count as older and be dropped,
  // leaving the reader unstored.
  ASSERT_TRUE(announce(1, 2));
  EXPECT_EQ(standing(), std::vector<std::uint8_t>{2});
}

// A reader announced with a content filter leaves its signature in the proxies that local writers
// of that topic hold for it, and in no others.
TEST_F(SedpDataTest, ContentFilterSignatureGoesIntoTheMatchedReaderProxy) {
  namespace wt = entities::writer::test;
  // Announced like the remote reader's type, so the matching that reception runs keeps the pair.
  const types::Guid own{participant->guid_prefix(), wt::kWriterId};
  // Both writers get the same GUID, so that the topic is what separates them.
  const auto on_topic = wt::make_writer(participant->guid_prefix(), nullptr, publication(own));
  const auto elsewhere =
      wt::make_writer(participant->guid_prefix(), nullptr, publication(own, "Circle"));
  participant->add_local_writer("Square", on_topic);
  participant->add_local_writer("Circle", elsewhere);
  const auto reader = remote_reader(7);
  // Matching itself is not this logic's: the proxy stands for a match already made.
  for (const auto& writer : {on_topic, elsewhere}) {
    // The reader is matched to both writers on purpose. An update that went by the reader's GUID
    // alone would reach the writer on Circle too, and the last check would fail.
    ASSERT_TRUE(writer->matched_reader_add(entities::writer::ReaderProxy::for_user_reader(
        subscription(reader), {}, {}, writer->last_change_sequence_number())));
  }
  const DiscoveredReaderData filtered{subscription(reader),
                                      zorvane::builtin::parameter_list::ContentFilterProperty{
                                          "Filtered", "Square", "DDSSQL", "x > 1", {}}};
  ASSERT_TRUE(deliver(subscription_data(filtered, {0, 1})));

  const auto signed_proxy = on_topic->matched_reader_lookup(reader);
  ASSERT_TRUE(signed_proxy);
  // Exactly one signature, the MD5 of the filter expression's text; the topic names and the filter
  // class don't enter into it.
  EXPECT_EQ(signed_proxy->filter_signatures,
            std::vector<entities::writer::FilterSignature>{xtypes::md5("x > 1")});
  // The field must be unset, which is not the same as holding an empty list.
  EXPECT_FALSE(elsewhere->matched_reader_lookup(reader)->filter_signatures.has_value());
}

// A disposal names its endpoint by key hash alone, with no payload and so no topic name. The
// withdrawal therefore has to look through the topics.
TEST_F(SedpDataTest, DisposeByKeyHashWithdrawsTheEndpointFromEveryTopic) {
  const auto writer = remote_writer(5);
  ASSERT_TRUE(deliver(publication_data(publication(writer), {0, 1})));
  // Put into the table directly, so this second entry causes no event and no cached change of its
  // own.
  participant->insert_publication("Circle", writer, publication(writer, "Circle"));
  const auto reader = remote_reader(6);
  ASSERT_TRUE(deliver(subscription_data({subscription(reader), std::nullopt}, {0, 1})));

  // The empty payload together with the disposed flag leaves the key hash as the only thing that
  // identifies the writer.
  ASSERT_TRUE(deliver(builtin_data({peer_prefix(1), builtin::kSedpPublicationsWriterId},
                                   builtin::kSedpPublicationsReaderId, {0, 2}, {}, writer, true)));
  ASSERT_TRUE(deliver(builtin_data({peer_prefix(1), builtin::kSedpSubscriptionsWriterId},
                                   builtin::kSedpSubscriptionsReaderId, {0, 2}, {}, reader, true)));

  EXPECT_FALSE(published(writer, "Square"));
  EXPECT_FALSE(published(writer, "Circle"));
  EXPECT_FALSE(subscribed(reader));
  const auto events = seen_events();
  // Two discoveries and two removals: the writer was stored under two topics, but its withdrawal
  // is reported once.
  ASSERT_EQ(events.size(), 4u);
  ASSERT_TRUE(std::holds_alternative<WriterRemoved>(events[2]));
  EXPECT_EQ(std::get<WriterRemoved>(events[2]).guid, writer);
  ASSERT_TRUE(std::holds_alternative<ReaderRemoved>(events[3]));
  EXPECT_EQ(std::get<ReaderRemoved>(events[3]).guid, reader);
  // A disposal counts as received like any announcement: after 1 and 2 the mark is 3, and the
  // newest cached change is the disposal.
  for (auto which : {BuiltinEndpoints::kSedpPublications, BuiltinEndpoints::kSedpSubscriptions}) {
    EXPECT_EQ(mark(which), (SequenceNumber{0, 3}));
    EXPECT_EQ(last_builtin_change(which)->kind, entities::history::ChangeKind::NotAliveDisposed);
  }
}

// Participant 1 sends every disposal here. It takes effect only when the endpoint's GUID carries
// that participant's prefix, whether or not a payload comes with the key hash.
TEST_F(SedpDataTest, OnlyTheSendersOwnEndpointsAreWithdrawn) {
  struct Case {
    const char* name;
    bool with_payload;
    // The participant whose prefix the endpoint's GUID carries: 1 is the sender itself, 2 is
    // another one.
    std::uint8_t owner;
    bool withdrawn;
  };
  const Case cases[] = {
      {"key hash alone, own endpoint", false, 1, true},
      {"key hash alone, endpoint of another participant", false, 2, false},
      {"key with payload, own endpoint", true, 1, true},
      {"key with payload, endpoint of another participant", true, 2, false},
  };
  std::uint8_t key = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto writer = remote_writer(key++, c.owner);
    // Stored directly, because participant 2 is never discovered in this test and couldn't
    // announce the endpoint itself. This also adds no event.
    participant->insert_publication("Square", writer, publication(writer));
    const auto events_before = seen_events().size();
    // `key` was already advanced above, so the cases send 2, 3, 4 and 5. Number 1 is never sent,
    // and the withdrawals apply despite that gap.
    const SequenceNumber sn{0, key};
    // Kept in a named variable because the span passed below only refers to these bytes.
    const auto payload = *publication(writer).to_parameter_list();
    ASSERT_TRUE(deliver(builtin_data(
        {peer_prefix(1), builtin::kSedpPublicationsWriterId}, builtin::kSedpPublicationsReaderId,
        sn,
        c.with_payload ? std::span<const std::uint8_t>(payload) : std::span<const std::uint8_t>(),
        writer, true)));
    // The endpoint of another participant must still be in the table afterwards.
    EXPECT_EQ(published(writer), !c.withdrawn);
    const auto events = seen_events();
    ASSERT_EQ(events.size(), events_before + (c.withdrawn ? 1 : 0));
    if (c.withdrawn) {
      EXPECT_EQ(std::get<WriterRemoved>(events.back()).guid, writer);
    }
  }
}

// Covers payloads that decode but name no usable endpoint, and one that doesn't decode. All are
// dropped with success as the result, and leave no trace in the mark, the events or the builtin
// reader.
TEST_F(SedpDataTest, UnusableOrUndecodableAnnouncementsAreDroppedUnrecorded) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> payload;
  };
  const types::Guid zero{};
  const Case cases[] = {
      {"empty topic name", *publication(remote_writer(1), "").to_parameter_list()},
      {"zero endpoint GUID", *publication(zero).to_parameter_list()},
      {"not a parameter list", {0x00, 0x03, 0x00, 0x00, 0x05, 0x00, 0xff, 0xff, 0x01}},
  };
  const auto before = mark(BuiltinEndpoints::kSedpPublications);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Number 1 can be sent again in each case, because a dropped announcement isn't recorded and
    // the mark stays where it was.
    EXPECT_TRUE(deliver(builtin_data({peer_prefix(1), builtin::kSedpPublicationsWriterId},
                                     builtin::kSedpPublicationsReaderId, {0, 1}, c.payload)));
    EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), before);
  }
  EXPECT_TRUE(seen_events().empty());
  EXPECT_EQ(builtin_changes(BuiltinEndpoints::kSedpPublications), 0u);
  EXPECT_FALSE(published(remote_writer(1), ""));

  const auto refused = serialize::SerializeError::deserialization("cut short");
  // Reception doesn't return the decoding failure to its caller, so the functions that wrap it are
  // called directly: one is checked for its code, the other for keeping the original error's text.
  EXPECT_EQ(parse_error_for_writer_data(refused).code(), RtpsErrorCode::DeserializationError);
  EXPECT_EQ(parse_error_for_reader_data(refused).message(),
            "Failed to parse DiscoveredReaderData: " + refused.to_string());
}

// Calls the receipt function without any message, to follow the mark through gaps, late arrivals
// and repeats.
TEST_F(SedpDataTest, ReceiptMovesTheMarkToTheHighestNumberReceivedInOrder) {
  auto& reader = *pair(BuiltinEndpoints::kSedpPublications).reader;
  const types::Guid writer{peer_prefix(1), builtin::kSedpPublicationsWriterId};
  // A failed ASSERT returns from this lambda only; the rest of the test goes on.
  auto receive = [&](std::int64_t n) {
    ASSERT_TRUE(SedpLogic::record_builtin_receipt(reader, writer, SequenceNumber::from_value(n)));
  };
  receive(1);
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), (SequenceNumber{0, 2}));
  // 2, 3 and 4 are missing, so 5 is remembered but the mark can't pass the gap.
  receive(5);
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), (SequenceNumber{0, 2}));
  // With 2 and 3 in, the gap has shrunk to 4 alone, and the mark stops there.
  receive(2);
  receive(3);
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), (SequenceNumber{0, 4}));
  // Closes the gap: the mark moves over 4 and over the 5 received earlier, to 6.
  receive(4);
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), (SequenceNumber{0, 6}));
  // A number below the mark is accepted without error and doesn't move it back.
  receive(3);
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), (SequenceNumber{0, 6}));
  // Past the window an ACKNACK can name nothing is kept; the writer sends it again.
  receive(6 + entities::reader::WriterProxy::kMissingWindow);
  // With the mark at 6, the number just sent is the first one beyond the window, so the proxy
  // holds nothing for it.
  EXPECT_TRUE(reader.matched_writer_lookup(writer)->changes_from_writer().empty());

  // Participant 9 was never discovered, so the reader has no proxy for this writer and the receipt
  // must be refused.
  const types::Guid stranger{peer_prefix(9), builtin::kSedpPublicationsWriterId};
  const auto refused = SedpLogic::record_builtin_receipt(reader, stranger, {0, 1});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), RtpsErrorCode::BuiltinEndpointNotFound);
  EXPECT_EQ(refused.error().message(),
            "[data] SPDP Message may have not been received, cause builtin reader not matched "
            "with remote guid: " +
                types::debug_string(stranger));
  // No proxy comes into being for a participant that was never discovered.
  EXPECT_FALSE(reader.matched_writer_lookup(stranger));
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::reception
