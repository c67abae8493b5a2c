/*
 * Feeds a participant messages built as if by a remote peer and checks what reaches the local
 * reader's history and what is sent in answer. The ordering tests are tables of steps, each one
 * message followed by a check of the whole history; the other tests build their messages by hand.
 * A reliable reader here hands on nothing until a HEARTBEAT or GAP has told it where the writer
 * starts, which is why many tests open with one. Answers are taken from the fake transport and
 * parsed back into ACKNACKs. The last test goes the other way, sending ACKNACKs to a local writer.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "rtps/entities/writer/stateful_writer.hpp"
#include "rtps/logic/user_traffic_test_util.hpp"
#include "rtps/messages/message_receiver.hpp"

namespace zorvane::rtps::logic::test_support::user_traffic {
namespace {

using Numbers = std::vector<std::int64_t>;

// One message of the remote writer to a reliable reader, and what the reader's history holds
// after it.
struct Step {
  enum Kind { Data, Heartbeat, Gap } kind;
  std::int64_t a;      // DATA: its number; HEARTBEAT: first; GAP: start
  std::int64_t b = 0;  // HEARTBEAT: last; GAP: the set's base
  // The whole history after the step, not only what the step added; empty means that nothing has
  // been delivered so far.
  Numbers delivered;
};

Step data_step(std::int64_t sn, Numbers delivered) { return {Step::Data, sn, 0, delivered}; }
// The default suits a HEARTBEAT sent before anything is delivered. One that releases held changes
// must list them, as the one ending in {1, 2} does.
Step heartbeat_step(std::int64_t first, std::int64_t last, Numbers delivered = {}) {
  return {Step::Heartbeat, first, last, delivered};
}
// The base is the first number the GAP does not cover: gap_step(3, 5, ...) settles 3 and 4, and 5
// can still be delivered.
Step gap_step(std::int64_t start, std::int64_t base, Numbers delivered) {
  return {Step::Gap, start, base, delivered};
}

struct OrderCase {
  const char* name;
  std::vector<Step> steps;
};

// In the case names, the mark is the next number the reader will deliver. A change above it is
// held, one below it is ignored, and before the mark is set every change is held.
class ReliableOrderTest : public UserTrafficTest {
 protected:
  void run(const OrderCase& c) {
    SCOPED_TRACE(c.name);
    // Each case matches a reader of its own, so no mark or held change is carried over although
    // the same writer GUID starts again from a low number.
    auto local = add_reader();
    match(local);
    const types::Guid writer = remote_writer();
    std::uint32_t count = 0;
    for (const Step& step : c.steps) {
      MessageBuilder message = from_remote();
      switch (step.kind) {
        case Step::Data:
          message.data(user_change(writer, step.a));
          break;
        case Step::Heartbeat:
          // The count rises with each HEARTBEAT because RTPS lets a reader ignore one whose count
          // is not new. The last argument is the final flag.
          message.heartbeat(writer, step.a, step.b, ++count, true);
          break;
        case Step::Gap:
          message.gap(writer, step.a, step.b);
          break;
      }
      receive(message);
      // Checked after every step, so a change delivered too early fails at the step that let it
      // through and not only at the end of the case.
      EXPECT_EQ(local.delivered(), step.delivered) << "after step " << step.a;
    }
  }
};

// A GAP from 1 to this base settles 2^40 - 1 numbers, far too many to walk or store one by one, so
// the case ends in reasonable time only if the range is handled as a whole.
constexpr std::int64_t kHuge = std::int64_t{1} << 40;

// In the first case the HEARTBEAT sets the mark to 1, 1 moves it to 2, 3 is held, and 2 then
// releases both. In the last case a first number of 4 gives up 1 to 3, so the held 3 is never
// delivered while the held 4 is.
TEST_F(ReliableOrderTest, ChangesReachTheHistoryInWriterOrder) {
  const OrderCase cases[] = {
      {"reordered after a heartbeat set the mark",
       {heartbeat_step(1, 3), data_step(1, {1}), data_step(3, {1}), data_step(2, {1, 2, 3})}},
      {"held until the first heartbeat",
       {data_step(1, {}), data_step(2, {}), heartbeat_step(1, 2, {1, 2})}},
      {"retransmission below the mark",
       {heartbeat_step(1, 2), data_step(1, {1}), data_step(2, {1, 2}), data_step(1, {1, 2}),
        data_step(2, {1, 2})}},
      // The mark goes to the raised first number, not one past each change taken: 5 and 6
      // are still delivered.
      {"heartbeat raises the mark past held changes",
       {heartbeat_step(1, 9), data_step(3, {}), data_step(4, {}), heartbeat_step(4, 9, {4}),
        data_step(5, {4, 5}), data_step(6, {4, 5, 6})}},
  };
  for (const auto& c : cases) run(c);
}

// A first GAP sets the mark only when every number from 1 is accounted for, as when 1 and 2 were
// received and 3 and 4 are settled. Where 1 is unknown the GAP is still remembered: once the
// HEARTBEAT and 1 arrive, 2 and 6 follow without 3 to 5 being announced again. A GAP over 1 to 5
// also discards the held 3 and 4 and a late 5.
TEST_F(ReliableOrderTest, GapsSettleNumbersAndReleaseWhatWaitsBehindThem) {
  const OrderCase cases[] = {
      {"gap reaching the mark releases the held change",
       {heartbeat_step(1, 5), data_step(1, {1}), data_step(2, {1, 2}), data_step(5, {1, 2}),
        gap_step(3, 5, {1, 2, 5}), data_step(6, {1, 2, 5, 6})}},
      {"gap wholly below the mark changes nothing",
       {heartbeat_step(1, 5), data_step(1, {1}), data_step(2, {1, 2}), data_step(3, {1, 2, 3}),
        gap_step(1, 3, {1, 2, 3}), data_step(4, {1, 2, 3, 4})}},
      {"first gap before any heartbeat sets the mark",
       {data_step(4, {}), gap_step(1, 4, {4}), data_step(5, {4, 5})}},
      {"first gap from 1 sets the mark behind the changes received",
       {data_step(1, {}), data_step(2, {}), data_step(5, {}), gap_step(3, 5, {1, 2, 5})}},
      // 1 may still come: a GAP past it must not settle it.
      {"first gap beyond a hole sets no mark",
       {data_step(2, {}), data_step(6, {}), gap_step(3, 6, {}), heartbeat_step(1, 7),
        data_step(1, {1, 2, 6}), data_step(7, {1, 2, 6, 7})}},
      {"held changes inside a gap that raises the mark",
       {heartbeat_step(1, 9), data_step(3, {}), data_step(4, {}), gap_step(1, 6, {}),
        data_step(5, {}), data_step(6, {6})}},
      {"gap beyond a hole waits for the hole",
       {heartbeat_step(1, 5), data_step(1, {1}), data_step(5, {1}), gap_step(3, 5, {1}),
        data_step(2, {1, 2, 5})}},
      {"huge gap from the mark",
       {heartbeat_step(1, 3), gap_step(1, kHuge, {}), data_step(kHuge - 1, {}),
        data_step(kHuge, {kHuge})}},
  };
  for (const auto& c : cases) run(c);
}

// A best-effort reader does not wait for a hole: 3 is delivered at once after 1, so the late 2
// would break the order and is dropped.
TEST_F(UserTrafficTest, BestEffortReaderNeverGoesBack) {
  auto local = add_reader<StatelessReader>();
  match(local);
  for (std::int64_t n : {1, 3, 2}) receive(from_remote().data(user_change(remote_writer(), n)));
  EXPECT_EQ(local.delivered(), (Numbers{1, 3}));
}

TEST_F(UserTrafficTest, ChangeCarriesWhatTheDataSays) {
  auto local = add_reader();
  // Strength and lifespan are not in the DATA messages built below; they come from the publication
  // data given at the match and must show up on the change.
  zorvane::builtin::topic::PublicationBuiltinTopicData publication;
  publication.ownership_strength.value = 7;
  publication.lifespan.duration = {3, 0};
  match(local, remote_writer(), publication);
  const types::Guid writer = remote_writer();

  CacheChange disposed = user_change(writer, 1, ChangeKind::NotAliveDisposed);
  // The first and last bytes of the handle differ, so one that is cut short or reversed on the way
  // does not compare equal.
  disposed.instance_handle.value[0] = 0xab;
  disposed.instance_handle.value[15] = 0xcd;
  disposed.instance_handle.is_defined = true;
  CacheChange in_set = user_change(writer, 2);
  // The number needs more than 32 bits: its high half is 1 and its low half 2, so losing or
  // swapping a half changes the value.
  in_set.presentation_info.group_seq_num = seq(0x100000002);
  CacheChange farewell = user_change(writer, 3, ChangeKind::NotAliveDisposedUnregistered);
  farewell.instance_handle = disposed.instance_handle;
  // Sets the mark to 1 first; without it the three changes would be held and the history would
  // stay empty.
  receive(from_remote().heartbeat(writer, 1, 3, 1));
  receive(from_remote().info_ts(50).data(disposed).data(in_set));
  receive(from_remote().data_with_sample(farewell));

  const auto changes = local.changes();
  ASSERT_EQ(changes.size(), 3u);
  EXPECT_EQ(changes[0]->kind, ChangeKind::NotAliveDisposed);
  EXPECT_EQ(changes[0]->instance_handle, disposed.instance_handle);
  EXPECT_EQ(changes[0]->source_timestamp, (types::RtpsTime{50, 0}));
  EXPECT_EQ(changes[0]->writer_ownership_strength, 7);
  EXPECT_EQ(changes[0]->lifespan_duration, (infrastructure::Duration{3, 0}));
  EXPECT_EQ(changes[1]->kind, ChangeKind::Alive);
  EXPECT_EQ(changes[1]->presentation_info.group_seq_num, seq(0x100000002));
  EXPECT_EQ(changes[1]->data_payload.bytes()[4], 2);
  // No INFO_TS in its message: no source time.
  EXPECT_EQ(changes[2]->kind, ChangeKind::NotAliveDisposedUnregistered);
  EXPECT_FALSE(changes[2]->source_timestamp.has_value());
  // The payload sent along with the unregistration is kept, although the change is not of the
  // Alive kind.
  EXPECT_EQ(changes[2]->data_payload.size(), 8u);
}

// Whoever's traffic it is, a writer no local reader matched reaches nothing, and the rest of
// its message still does.
TEST_F(UserTrafficTest, UnmatchedWriterTrafficIsIgnoredWithoutError) {
  auto local = add_reader();
  match(local);
  const types::Guid stranger = remote_writer(2);
  MessageBuilder message(stranger.prefix);
  // The first HEARTBEAT names no reader and the later submessages name the local one, so both ways
  // of finding readers meet the unmatched writer.
  message.heartbeat(stranger, 1, 2, 1)
      .data(user_change(stranger, 1), local.id())
      .gap(stranger, 1, 3, {}, local.id())
      .heartbeat(stranger, 1, 3, 2, false, local.id());
  receive(message);
  EXPECT_TRUE(local.delivered().empty());
  // The last HEARTBEAT is not final and announces changes the reader lacks, so a matched reader
  // would owe an answer to it.
  EXPECT_TRUE(sent().empty());

  const types::Guid writer = remote_writer();
  // The GAP settles 1 and sets the mark to 2, so 2 is delivered without any HEARTBEAT.
  receive(from_remote().gap(writer, 1, 2).data(user_change(writer, 2), local.id()));
  EXPECT_EQ(local.delivered(), (Numbers{2}));
}

// What a HEARTBEAT's answer says, parsed back from what went out.
struct SentAcknack {
  types::GuidPrefix destination;
  std::uint8_t flags = 0;
  sub::AckNack acknack;
};

// Returns the first ACKNACK of the sent message, or nullopt when the message does not parse or
// holds none, so callers must check before reading it.
std::optional<SentAcknack> parse_acknack(const FakeTransport::Sent& sent) {
  messages::MessageReceiver receiver(types::GuidPrefix{}, kUserSource);
  if (!messages::parse_rtps_message(receiver, serialize::SharedBytes::copy_of(sent.message))) {
    return std::nullopt;
  }
  for (const auto& submessage : receiver.entity_submessages()) {
    if (submessage.kind != messages::EntitySubmessageKind::AckNack) continue;
    // The destination is not part of the ACKNACK itself: it is the receiver state in force at that
    // submessage, as an INFO_DST before it sets it.
    return SentAcknack{submessage.state->dest_guid_prefix, submessage.header->flags,
                       submessage.as<sub::AckNack>()};
  }
  return std::nullopt;
}

// With 1, 2 and 4 received out of 1 to 5, the answer's base is 3 and its set {3, 5}. With all five
// received the base is 6 and the set empty, which acknowledges everything and asks for nothing.
TEST_F(UserTrafficTest, HeartbeatIsAnsweredAtOnceUnlessFinalAndComplete) {
  struct Case {
    const char* name;
    Numbers received;
    bool final_flag;
    bool answered;
    std::int64_t base = 0;
    Numbers missing;
  };
  const Case cases[] = {
      {"final, nothing missing", {1, 2, 3, 4, 5}, true, false, 0, {}},
      {"not final, nothing missing", {1, 2, 3, 4, 5}, false, true, 6, {}},
      {"final, holes", {1, 2, 4}, true, true, 3, {3, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    wire();
    auto local = add_reader();
    match(local);
    const types::Guid writer = remote_writer();
    // First 1 and last 0 announce an empty range: the mark is set to 1 with nothing missing, so
    // the changes that follow are delivered as they come.
    receive(from_remote().heartbeat(writer, 1, 0, 1, true));
    for (std::int64_t n : c.received) receive(from_remote().data(user_change(writer, n)));
    // Counted just before the HEARTBEAT under test, so that anything sent earlier in the case is
    // left out of the comparison.
    const std::size_t before = sent().size();
    receive(from_remote().heartbeat(writer, 1, 5, 2, c.final_flag));
    const auto after = sent();
    ASSERT_EQ(after.size(), before + (c.answered ? 1 : 0));
    if (!c.answered) continue;
    const auto* to =
        std::get_if<transport::SendDestination::Locator>(&after.back().destination.form);
    ASSERT_NE(to, nullptr);
    EXPECT_EQ(to->locator, udp4(10, 1, 0, 1, 7411));
    const auto answer = parse_acknack(after.back());
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->destination, writer.prefix);
    EXPECT_EQ(answer->acknack.reader_id, local.id());
    EXPECT_EQ(answer->acknack.writer_id, writer.entity_id);
    EXPECT_EQ(answer->acknack.reader_sn_state.bitmap_base, seq(c.base));
    Numbers missing;
    for (const auto& sn : answer->acknack.reader_sn_state.to_vec()) missing.push_back(sn.value());
    EXPECT_EQ(missing, c.missing);
    // A final ACKNACK tells the writer that no HEARTBEAT is needed in return, so the flag is set
    // exactly when nothing is asked for.
    EXPECT_EQ((answer->flags & sub::kFinalFlag) != 0, c.missing.empty());
  }
}

// Beyond the reader's sample limit the changes waiting for their turn (here before the first
// HEARTBEAT) are dropped; the ACKNACK asks for them again.
TEST_F(UserTrafficTest, ChangesHeldAheadAreBoundedByTheSampleLimit) {
  auto qos = answering_at_once();
  // The limit of two leaves room to hold 2 and 3, and 4 is dropped. The HEARTBEAT for 1 to 4
  // therefore finds 1 and 4 missing.
  qos.resource_limits.max_samples = 2;
  auto local = add_reader(qos);
  match(local);
  const types::Guid writer = remote_writer();
  for (std::int64_t n : {2, 3, 4}) receive(from_remote().data(user_change(writer, n)));
  receive(from_remote().heartbeat(writer, 1, 4, 1));
  EXPECT_TRUE(local.delivered().empty());
  const auto answers = sent();
  ASSERT_EQ(answers.size(), 1u);
  const auto answer = parse_acknack(answers.back());
  ASSERT_TRUE(answer.has_value());
  Numbers asked;
  for (const auto& sn : answer->acknack.reader_sn_state.to_vec()) asked.push_back(sn.value());
  EXPECT_EQ(asked, (Numbers{1, 4}));

  receive(from_remote().data(user_change(writer, 1)));
  // The arrival of 1 releases 2 and 3 without a resend, which shows that the changes dropped at
  // the limit were the later ones.
  EXPECT_EQ(local.delivered(), (Numbers{1, 2, 3}));
  receive(from_remote().data(user_change(writer, 4)));
  EXPECT_EQ(local.delivered(), (Numbers{1, 2, 3, 4}));
}

// A change the data reader's history has no room for is not received: the ACKNACK asks for it
// again (and for what was released behind it), and once there is room the resent changes are
// delivered once each, in order.
TEST_F(UserTrafficTest, ChangeRefusedForWantOfRoomIsAskedForAgain) {
  auto local = add_reader();
  match(local);
  const types::Guid writer = remote_writer();
  const auto set_room = [&](std::size_t room) {
    // The lock has to stay held until the new room is written, so the variable must live to the
    // end of the lambda.
    auto locked = local.history->lock();
    local.fake->room = room;
  };
  // Gives the base and the missing numbers of the latest message sent. A base of 0 stands for no
  // readable ACKNACK and cannot be mistaken for a real one, as RTPS sequence numbers start at 1.
  const auto asked = [&]() -> std::pair<std::int64_t, Numbers> {
    const auto answers = sent();
    if (answers.empty()) return {0, {}};
    const auto answer = parse_acknack(answers.back());
    if (!answer) return {0, {}};
    Numbers out;
    for (const auto& sn : answer->acknack.reader_sn_state.to_vec()) out.push_back(sn.value());
    return {answer->acknack.reader_sn_state.bitmap_base.value(), out};
  };
  set_room(2);
  // 2 and 3 wait for 1; 1 releases all three and 3 finds no room.
  for (std::int64_t n : {2, 3}) receive(from_remote().data(user_change(writer, n)));
  receive(from_remote().heartbeat(writer, 1, 4, 1));
  receive(from_remote().data(user_change(writer, 1)));
  receive(from_remote().data(user_change(writer, 4)));
  EXPECT_EQ(local.delivered(), (Numbers{1, 2}));
  receive(from_remote().heartbeat(writer, 1, 4, 2));
  // Only 3 is missing: 4 arrived after the refusal and is held behind it, so it need not be sent
  // again yet.
  EXPECT_EQ(asked(), (std::pair<std::int64_t, Numbers>{3, {3}}));

  // Still full: the resent 3 is refused again, and 4, released behind it, with it.
  receive(from_remote().data(user_change(writer, 3)));
  EXPECT_EQ(local.delivered(), (Numbers{1, 2}));
  receive(from_remote().heartbeat(writer, 1, 4, 3));
  EXPECT_EQ(asked(), (std::pair<std::int64_t, Numbers>{3, {3, 4}}));
  set_room(10);
  // The resent 2 was already delivered and lies below the mark, so it must not appear twice; 3 and
  // 4 now find room.
  for (std::int64_t n : {2, 3, 4}) receive(from_remote().data(user_change(writer, n)));
  EXPECT_EQ(local.delivered(), (Numbers{1, 2, 3, 4}));
  receive(from_remote().heartbeat(writer, 1, 4, 4));
  // The base of 5 with an empty set acknowledges 1 to 4, so the changes refused before now count
  // as received.
  EXPECT_EQ(asked(), (std::pair<std::int64_t, Numbers>{5, {}}));
}

TEST_F(UserTrafficTest, AcknackReachesTheMatchedReaderProxyOfTheLocalWriter) {
  auto writer =
      std::make_shared<entities::writer::StatefulWriter>(entities::writer::WriterAttributes{
          .guid = participant->new_entity_guid(kUserWriterKind),
          .reliability_level = entities::endpoint::ReliabilityKind::Reliable,
          .topic_kind = types::TopicKind::WithKey,
          .owner = participant->services(),
      });
  participant->add_local_writer(kUserTopic, writer);
  // An ACKNACK carries only the reader's entity id, and the prefix comes from the message's
  // source. The proxy must therefore be matched under the full GUID of a reader in the sending
  // participant.
  const types::Guid reader{peer_prefix(1), types::EntityId{{0, 0, 4}, {kUserReaderKind}}};
  entities::writer::ReaderProxy proxy;
  proxy.remote_reader_guid = reader;
  proxy.reader_entity_id = reader.entity_id;
  ASSERT_TRUE(writer->matched_reader_add(proxy));
  // This reader only serves to show, further down, whether the submessages behind a refused
  // ACKNACK are still processed.
  auto local = add_reader();
  match(local);
  const types::Guid remote = remote_writer();
  const types::EntityId writer_id = writer->guid().entity_id;

  receive(from_remote().acknack(reader.entity_id, writer_id, 1, 5));
  // The count can only have come from the ACKNACK just received, so finding 5 here shows that it
  // reached this reader's proxy.
  EXPECT_EQ(writer->matched_reader_lookup(reader)->last_acknack_count, 5);

  // From a reader the writer never matched: 401, and the rest of the message is dropped.
  const types::EntityId stranger{{0, 0, 9}, {kUserReaderKind}};
  // The GAP settles 1 so that 2 would be delivered at once if it were processed. An empty history
  // then means that the DATA was dropped, not that it is held.
  receive(from_remote()
              .gap(remote, 1, 2)
              .acknack(stranger, writer_id, 1, 6)
              .data(user_change(remote, 2)));
  EXPECT_TRUE(local.delivered().empty());
  auto logic = user_logic_of(*participant);
  const MessageHeader header{.guid_prefix = peer_prefix(1)};
  sub::AckNack unknown;
  unknown.reader_id = stranger;
  unknown.writer_id = writer_id;
  unknown.reader_sn_state.bitmap_base = seq(1);
  // Hands a similar ACKNACK straight to the handler, because the error it returns cannot be read
  // from the effects of a received message.
  const auto refused = logic->handle_acknack(header, {}, unknown);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(),
            RtpsError(RtpsErrorCode::MatchedEntityNotFound, "Matched remote entity not found"));
}

}  // namespace
}  // namespace zorvane::rtps::logic::test_support::user_traffic
