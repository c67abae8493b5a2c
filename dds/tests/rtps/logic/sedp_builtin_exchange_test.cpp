// The reliable exchange of the SEDP builtin endpoints with a remote participant: HEARTBEATs
// answered by ACKNACK, ACKNACKs acknowledging and repaired by DATA and GAP, and GAPs.

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "common/clock.hpp"
#include "rtps/entities/writer/writer_history_cache.hpp"
#include "rtps/logic/sedp_reception_test_util.hpp"
#include "rtps/messages/creation/acknack.hpp"
#include "rtps/messages/creation/gap.hpp"
#include "rtps/messages/creation/heartbeat.hpp"

namespace zorvane::rtps::logic::test_support::reception {
namespace {

using builtin::BuiltinEndpoints;
using types::SequenceNumber;
using namespace std::chrono_literals;

// Both writers carry peer_prefix(1), the peer whose traffic these tests expect to be accepted.
// Tests that need a stranger use peer_prefix(9) instead, with entity ids that are otherwise valid.
const types::Guid kRemotePublications{peer_prefix(1), builtin::kSedpPublicationsWriterId};
const types::Guid kRemoteSubscriptions{peer_prefix(1), builtin::kSedpSubscriptionsWriterId};

// The helpers build whole RTPS messages as the remote side would send them. A test passes them to
// deliver() and then judges the participant by what it sent or by the state of its builtin reader
// and writer proxies.
class SedpExchangeTest : public SedpReceptionTest {
 protected:
  // The addressed reader is the publications reader whichever writer is given, even a user writer
  // or the subscriptions writer. The tests therefore rely on the receiving side choosing its path
  // by the writer's entity id.
  serialize::SharedBytes heartbeat(const types::Guid& writer, std::int32_t count,
                                   SequenceNumber first, SequenceNumber last, bool final_flag,
                                   bool liveliness = false) {
    auto bytes = messages::creation::create_heartbeat_message(
        writer.prefix, participant->guid(), count, builtin::kSedpPublicationsReaderId,
        writer.entity_id, first, last, final_flag, liveliness);
    // A non-fatal check, because the ASSERT macros can only be used in functions that return void.
    EXPECT_TRUE(bytes);
    return *bytes;
  }
  // The base is the first number the remote reader still lacks, so it acknowledges everything
  // below it: base 4 means 1 to 3 have arrived. Numbers in missing are requests for a resend, and
  // with none given the message carries the Final flag.
  serialize::SharedBytes acknack(const types::GuidPrefix& from, std::int32_t count,
                                 SequenceNumber base, std::vector<SequenceNumber> missing = {}) {
    auto bytes = messages::creation::create_acknack_message(
        from, participant->guid_prefix(), builtin::kSedpPublicationsReaderId,
        builtin::kSedpPublicationsWriterId, missing, count, base);
    EXPECT_TRUE(bytes);
    return *bytes;
  }
  // Both ends are included: first 5 and last 7 make 5, 6 and 7 irrelevant, and a reader that has 1
  // to 4 then waits for 8.
  serialize::SharedBytes gap(const types::Guid& writer, SequenceNumber first, SequenceNumber last) {
    auto bytes = messages::creation::create_gap_message(writer.prefix, participant->guid(),
                                                        builtin::kSedpPublicationsReaderId,
                                                        writer.entity_id, first, last);
    EXPECT_TRUE(bytes);
    return *bytes;
  }
  // Marks first to last, both included, as received without sending any DATA. Recording a number
  // twice must succeed, since callers pass ranges that overlap earlier ones.
  void receive(BuiltinEndpoints::Pair which, std::int64_t first, std::int64_t last) {
    auto& reader = *pair(which).reader;
    // A builtin endpoint has the same entity id in every participant, so the id of the local
    // writer of the pair, joined to the peer's prefix, names the remote writer.
    const types::Guid writer{peer_prefix(1), pair(which).writer->guid().entity_id};
    for (std::int64_t n = first; n <= last; ++n) {
      ASSERT_TRUE(SedpLogic::record_builtin_receipt(reader, writer, SequenceNumber::from_value(n)));
    }
  }
  // The ACKNACKs sent since the last call.
  std::vector<sub::AckNack> acknacks_sent() {
    std::vector<sub::AckNack> out;
    for (const auto& message : sent()) {
      for (const auto& a : submessages_of<sub::AckNack>(*message)) out.push_back(a);
    }
    // This drops submessages of the other kinds as well, so a test that wants to see a GAP, DATA
    // or HEARTBEAT must read sent() itself before calling this.
    clear_sent();
    return out;
  }
  // Three announcements in the local SEDP publications writer, numbers 1 to 3; 2 then leaves.
  void announce_three_drop_second() {
    auto& writer = *pair(BuiltinEndpoints::kSedpPublications).writer;
    std::vector<entities::history::SharedCacheChange> changes;
    for (std::uint8_t key = 1; key <= 3; ++key) {
      const auto payload =
          *publication({participant->guid_prefix(), {{0, 0, key}, {0x02}}}).to_parameter_list();
      // The key goes into both the payload and the instance handle, so each change is an instance
      // of its own. The writer numbers the changes in the order they are made here.
      auto change = std::make_shared<const entities::history::CacheChange>(writer.new_change(
          entities::history::ChangeKind::Alive, payload,
          types::InstanceHandle::from_guid({participant->guid_prefix(), {{0, 0, key}, {0x02}}}),
          std::nullopt));
      ASSERT_TRUE(writer.writer_cache()->lock()->add_change_builtin(change, writer));
      changes.push_back(change);
    }
    // The removal leaves a hole at 2 while 1 and 3 stay in the cache, so a request for 2 can only
    // be answered by a GAP.
    writer.writer_cache()->lock()->remove_change(changes[1]);
    // Whatever the additions caused to be sent is forgotten, so that a test sees only the answers
    // to its own messages.
    clear_sent();
  }
  // Returns the highest number the remote publications reader has acknowledged, which is one below
  // the base of its last accepted ACKNACK. A missing proxy fails the test and yields the unknown
  // number instead of reading through an empty result.
  types::SequenceNumber acked(const types::GuidPrefix& remote) const {
    const auto proxy =
        pair(BuiltinEndpoints::kSedpPublications)
            .writer->matched_reader_lookup({remote, builtin::kSedpPublicationsReaderId});
    EXPECT_TRUE(proxy);
    return proxy ? proxy->acked_sn : types::SEQUENCENUMBER_UNKNOWN;
  }
};

// The clock is installed before the participant's threads start and stays until they are
// stopped.
class SedpExchangeClockTest : public SedpExchangeTest {
 protected:
  common::ManualClock clock{10s};
  // Must stay declared after the clock: members are built in order and destroyed in reverse, so
  // the override never outlives the clock it refers to.
  common::ScopedClockOverride use_clock{clock};
};

TEST_F(SedpExchangeClockTest, RepeatedHeartbeatCountIsTakenAgainOnlyAfter200Ms) {
  ASSERT_TRUE(deliver(heartbeat(kRemotePublications, 1, {0, 1}, {0, 2}, false)));
  auto first = acknacks_sent();
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0].writer_id, builtin::kSedpPublicationsWriterId);
  EXPECT_EQ(first[0].reader_id, builtin::kSedpPublicationsReaderId);
  // Nothing has been received from this writer yet, so the whole announced range, 1 and 2, is
  // requested.
  EXPECT_EQ(first[0].reader_sn_state.to_vec(), (std::vector<SequenceNumber>{{0, 1}, {0, 2}}));

  // At 199 ms the repeated count is still taken for a duplicate: delivery succeeds, but no ACKNACK
  // goes out.
  clock.advance(199ms);
  ASSERT_TRUE(deliver(heartbeat(kRemotePublications, 1, {0, 1}, {0, 2}, false)));
  EXPECT_TRUE(acknacks_sent().empty());
  // Now exactly 200 ms after the first HEARTBEAT, so the limit itself is enough. The ignored
  // repeat 1 ms earlier did not start the wait again.
  clock.advance(1ms);
  ASSERT_TRUE(deliver(heartbeat(kRemotePublications, 1, {0, 1}, {0, 2}, false)));
  const auto again = acknacks_sent();
  ASSERT_EQ(again.size(), 1u);
  // A higher count needs no wait: the clock has not moved since the previous HEARTBEAT.
  ASSERT_TRUE(deliver(heartbeat(kRemotePublications, 2, {0, 1}, {0, 2}, false)));
  const auto newer = acknacks_sent();
  ASSERT_EQ(newer.size(), 1u);
  // The ACKNACKs carry a rising count of their own, even when they answer a repeated HEARTBEAT
  // count, because the remote writer uses it to tell a new one from a duplicate.
  EXPECT_LT(first[0].count, again[0].count);
  EXPECT_LT(again[0].count, newer[0].count);
}

TEST_F(SedpExchangeTest, FinalHeartbeatIsAnsweredOnlyWhenSomethingIsMissing) {
  struct Case {
    const char* name;
    std::int64_t received_up_to;
    std::int64_t last;
    bool final_flag;
    bool answered;
  };
  // The cases share one reader and what it has received adds up, so received_up_to must not fall
  // from one case to the next.
  const Case cases[] = {
      {"final, nothing missing", 2, 2, true, false},
      {"final, one missing", 2, 3, true, true},
      {"not final, nothing missing", 3, 3, false, true},
  };
  // The count rises with each case, otherwise the later HEARTBEATs would be dropped as repeats of
  // the first.
  std::int32_t count = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    receive(BuiltinEndpoints::kSedpPublications, 1, c.received_up_to);
    ASSERT_TRUE(deliver(heartbeat(kRemotePublications, count++, {0, 1},
                                  SequenceNumber::from_value(c.last), c.final_flag)));
    const auto answers = acknacks_sent();
    ASSERT_EQ(answers.size(), c.answered ? 1u : 0u);
    if (c.answered) {
      // The base is the first number not received. With 1 and 2 received and 3 announced it is 3;
      // with all of 1 to 3 received it is 4, a pure acknowledgement.
      EXPECT_EQ(answers[0].reader_sn_state.bitmap_base,
                SequenceNumber::from_value(c.received_up_to + 1));
    }
  }
}

TEST_F(SedpExchangeTest, LivelinessHeartbeatOfAUserWriterGoesToWriterLiveliness) {
  const types::Guid user_writer = remote_writer(5);
  // Final and liveliness are both set, so the message only asserts that the writer is alive. It is
  // handed on with its count and flag, and no ACKNACK is due.
  ASSERT_TRUE(deliver(heartbeat(user_writer, 4, {0, 1}, {0, 1}, true, true)));
  ASSERT_EQ(factory.wlp->handed.size(), 1u);
  EXPECT_EQ(factory.wlp->handed[0].writer, user_writer);
  EXPECT_EQ(factory.wlp->handed[0].count, 4u);
  EXPECT_TRUE(factory.wlp->handed[0].final_flag);
  EXPECT_TRUE(acknacks_sent().empty());

  // A builtin writer's stays with the SEDP exchange.
  ASSERT_TRUE(deliver(heartbeat(kRemotePublications, 1, {0, 1}, {0, 1}, false, true)));
  // The number handed over stays at one, the user writer's. Despite its liveliness flag the
  // builtin HEARTBEAT is answered, since it is not final and number 1 is missing.
  EXPECT_EQ(factory.wlp->handed.size(), 1u);
  EXPECT_EQ(acknacks_sent().size(), 1u);
}

TEST_F(SedpExchangeTest, HeartbeatsOfUnknownWritersAreNotAnswered) {
  // A known SEDP writer id under an unmatched prefix is no error: the delivery succeeds and simply
  // stays without an answer.
  ASSERT_TRUE(deliver(
      heartbeat({peer_prefix(9), builtin::kSedpPublicationsWriterId}, 1, {0, 1}, {0, 1}, false)));
  EXPECT_TRUE(acknacks_sent().empty());
  // Here the prefix is the matched one, but the writer field holds the id of a reader. No builtin
  // reader belongs to it, so the delivery fails and the message names the id in hex.
  const auto refused =
      deliver(heartbeat({peer_prefix(1), builtin::kSedpTopicsReaderId}, 1, {0, 1}, {0, 1}, false));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(),
            "[heartbeat] No matching SEDP builtin reader found for writer entity ID: 000002c7");
}

TEST_F(SedpExchangeTest, AckNackAcknowledgesAndIsAnsweredWithGapsThenData) {
  announce_three_drop_second();
  // 9 is not written yet: nothing answers it.
  ASSERT_TRUE(deliver(acknack(peer_prefix(1), 1, {0, 1}, {{0, 1}, {0, 2}, {0, 3}, {0, 9}})));
  // Base 1 acknowledges nothing, as there is no number below it, though the same message asks for
  // a resend.
  EXPECT_EQ(acked(peer_prefix(1)), (SequenceNumber{0, 0}));
  const auto answers = sent();
  ASSERT_EQ(answers.size(), 2u);
  const auto gaps = submessages_of<sub::Gap>(*answers[0]);
  ASSERT_EQ(gaps.size(), 1u);
  EXPECT_EQ(gaps[0].gap_start, (SequenceNumber{0, 2}));
  // The GAP covers the numbers from gap_start up to, but not including, the base of its list: from
  // 2 up to 3, which is number 2 alone.
  EXPECT_EQ(gaps[0].gap_list.bitmap_base, (SequenceNumber{0, 3}));
  EXPECT_EQ(gaps[0].reader_id, builtin::kSedpPublicationsReaderId);
  const auto data = submessages_of<sub::Data>(*answers[1]);
  // The two surviving changes, 1 and 3, share the second message and keep their order. The GAP
  // travels in the message before them.
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].writer_sn, (SequenceNumber{0, 1}));
  EXPECT_EQ(data[1].writer_sn, (SequenceNumber{0, 3}));
  EXPECT_EQ(data[1].reader_id, builtin::kSedpPublicationsReaderId);
  clear_sent();

  // Base 4 acknowledges 1 to 3. Nothing is requested and nothing is left unacknowledged, so no
  // message follows.
  ASSERT_TRUE(deliver(acknack(peer_prefix(1), 2, {0, 4})));
  EXPECT_EQ(acked(peer_prefix(1)), (SequenceNumber{0, 3}));
  EXPECT_TRUE(sent().empty());
}

// A reader that asks for nothing before it has our announcements (Fast DDS's preemptive
// ACKNACK, based at zero, Final not set) learns from a HEARTBEAT what to ask for; without it
// the exchange waited for a resend that never came.
TEST_F(SedpExchangeTest, AckNackAskingForNothingIsAnsweredByHeartbeatWhileSomethingIsUnacked) {
  struct Case {
    const char* name;
    std::int64_t base;
    bool final_flag;
    bool answered;
  };
  // The order matters because acknowledgements persist on the proxy. Bases 0 and 1 leave it at 0,
  // while base 4 raises it to 3, the last number written, after which no case could find anything
  // unacknowledged.
  const Case cases[] = {
      {"preemptive, based at zero", 0, false, true},
      {"nothing received yet", 1, false, true},
      {"final", 0, true, false},
      {"all acknowledged", 4, false, false},
  };
  announce_three_drop_second();
  std::int32_t count = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto bytes = acknack(peer_prefix(1), count++, SequenceNumber::from_value(c.base));
    // An empty set is made with F: the flags of the ACKNACK after the header and INFO_DST.
    std::vector<std::uint8_t> message(bytes.view().begin(), bytes.view().end());
    // The RTPS header takes 20 bytes and INFO_DST 16, a 4-byte submessage header and a 12-byte
    // prefix, so the ACKNACK's id is at 36 and its flags at 37. The check stops the test before a
    // wrong byte is changed.
    ASSERT_EQ(message.at(36), sub::ACKNACK);
    if (!c.final_flag) message.at(37) &= static_cast<std::uint8_t>(~sub::kFinalFlag);
    ASSERT_TRUE(deliver(serialize::SharedBytes(std::move(message))));
    std::vector<sub::Heartbeat> heartbeats;
    for (const auto& sent_message : sent()) {
      for (const auto& h : submessages_of<sub::Heartbeat>(*sent_message)) heartbeats.push_back(h);
    }
    clear_sent();
    ASSERT_EQ(heartbeats.size(), c.answered ? 1u : 0u);
    if (!c.answered) continue;
    EXPECT_EQ(heartbeats[0].reader_id, builtin::kSedpPublicationsReaderId);
    EXPECT_EQ(heartbeats[0].writer_id, builtin::kSedpPublicationsWriterId);
    // The range still runs from 1 to 3 although 2 has left the cache. A reader that then asks for
    // 2 learns of the hole from a GAP.
    EXPECT_EQ(heartbeats[0].first_sn, (SequenceNumber{0, 1}));
    EXPECT_EQ(heartbeats[0].last_sn, (SequenceNumber{0, 3}));
  }
}

TEST_F(SedpExchangeClockTest, RepeatedAckNackCountIsIgnoredUnlessItsBaseIsZero) {
  announce_three_drop_second();
  ASSERT_TRUE(deliver(acknack(peer_prefix(1), 5, {0, 2})));
  EXPECT_EQ(acked(peer_prefix(1)), (SequenceNumber{0, 1}));
  // Same count and no time passed: the message is dropped whole, so its base 4 does not move the
  // acknowledged number from 1 to 3.
  ASSERT_TRUE(deliver(acknack(peer_prefix(1), 5, {0, 4})));
  EXPECT_EQ(acked(peer_prefix(1)), (SequenceNumber{0, 1}));
  // Heard, though it acknowledges nothing: its time is kept.
  clock.advance(100ms);
  ASSERT_TRUE(deliver(acknack(peer_prefix(1), 5, {0, 0}, {})));
  const auto proxy =
      pair(BuiltinEndpoints::kSedpPublications)
          .writer->matched_reader_lookup({peer_prefix(1), builtin::kSedpPublicationsReaderId});
  EXPECT_EQ(proxy->last_acknack_time, std::chrono::nanoseconds(10s + 100ms));
  // A base of zero has no number below it and must not pull the acknowledged number back.
  EXPECT_EQ(acked(peer_prefix(1)), (SequenceNumber{0, 1}));
  // The clock is now 200 ms past the base-zero ACKNACK and 300 ms past the first one. Count 5 is
  // accepted again here although its base is not zero.
  clock.advance(200ms);
  ASSERT_TRUE(deliver(acknack(peer_prefix(1), 5, {0, 4})));
  EXPECT_EQ(acked(peer_prefix(1)), (SequenceNumber{0, 3}));
}

TEST_F(SedpExchangeTest, AckNackOfAnUnmatchedReaderIsRefused) {
  // Unlike a HEARTBEAT from an unmatched prefix, which is passed over, an ACKNACK from one makes
  // the delivery fail.
  const auto refused = deliver(acknack(peer_prefix(9), 1, {0, 1}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), RtpsErrorCode::RtpsEntityNotFound);
  EXPECT_EQ(refused.error().message(), "Failed to find matched SEDP reader for AckNack");
}

TEST_F(SedpExchangeTest, ParticipantAckedStateLooksAtTheActiveProxiesOfOnePrefix) {
  namespace wt = entities::writer::test;
  const auto writer = wt::make_writer();
  // The number n selects the peer prefix. A builtin proxy starts out reliable, so only the
  // best-effort case needs a change.
  auto proxy = [](std::uint8_t n, std::int64_t acked, bool reliable, bool active) {
    auto p = entities::writer::ReaderProxy::for_builtin_reader(remote_reader(7, n), {}, {}, {});
    p.acked_sn = SequenceNumber::from_value(acked);
    p.is_active = active;
    if (!reliable)
      p.subscription_data.reliability.kind = wt::qos::ReliabilityQosPolicyKind::BestEffort;
    return p;
  };
  const std::vector<entities::writer::ReaderProxy> proxies{
      proxy(1, 5, true, true), proxy(1, 1, false, true), proxy(1, 0, true, false),
      proxy(2, 1, true, true)};
  using State = SedpLogic::ParticipantAckedState;
  // Only the first proxy of peer 1 counts: it has acknowledged 5. The best-effort one at 1 and the
  // inactive one at 0 lag behind without spoiling the result.
  EXPECT_EQ(SedpLogic::participant_acked_state(proxies, peer_prefix(1), {0, 5}),
            (State{true, true}));
  EXPECT_EQ(SedpLogic::participant_acked_state(proxies, peer_prefix(1), {0, 6}),
            (State{true, false}));
  EXPECT_EQ(SedpLogic::participant_acked_state(proxies, peer_prefix(2), {0, 2}),
            (State{true, false}));
  // No proxy has this prefix, so the first flag is false. The second is true because there is
  // nobody left to wait for.
  EXPECT_EQ(SedpLogic::participant_acked_state(proxies, peer_prefix(3), {0, 2}),
            (State{false, true}));
}

TEST_F(SedpExchangeTest, GapMakesNumbersIrrelevantAndMovesTheMarkPastTheReceivedOnes) {
  // Numbers 1-4 received: the mark goes past the gap.
  receive(BuiltinEndpoints::kSedpPublications, 1, 4);
  ASSERT_TRUE(deliver(gap(kRemotePublications, {0, 5}, {0, 7})));
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpPublications), (SequenceNumber{0, 8}));

  // 2-4 still missing: the mark waits for them, then goes past the gap.
  receive(BuiltinEndpoints::kSedpSubscriptions, 1, 1);
  // The GAP is remembered although it lies beyond the missing numbers. The mark stays at 2, the
  // first number neither received nor irrelevant, and jumps to 8 once 2 to 4 arrive.
  ASSERT_TRUE(deliver(gap(kRemoteSubscriptions, {0, 5}, {0, 7})));
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpSubscriptions), (SequenceNumber{0, 2}));
  receive(BuiltinEndpoints::kSedpSubscriptions, 2, 4);
  EXPECT_EQ(mark(BuiltinEndpoints::kSedpSubscriptions), (SequenceNumber{0, 8}));

  // A GAP from an unmatched prefix is an error, where a HEARTBEAT from the same prefix is not.
  const auto refused =
      deliver(gap({peer_prefix(9), builtin::kSedpPublicationsWriterId}, {0, 1}, {0, 1}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code(), RtpsErrorCode::MatchedEntityNotFound);
  EXPECT_EQ(refused.error().message(), "Matched remote entity not found");
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::reception
