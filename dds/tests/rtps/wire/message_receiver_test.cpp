/*
 * Checks how a MessageReceiver interprets the submessages of one RTPS message. INFO submessages
 * change a running receiver state, and each DATA, HEARTBEAT, ACKNACK or NACK_FRAG is listed with
 * the state in force where it stood. Tests build messages byte by byte, parse them, then compare
 * the state attached to each listed entity submessage. The closing test covers is_builtin_traffic,
 * which takes the raw bytes and needs no receiver.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rtps/messages/message_receiver.hpp"
#include "rtps/wire/wire_test_util.hpp"

namespace zorvane::rtps::messages {
namespace {

using namespace submessages;
using namespace test_support;
using types::Locator;

const types::GuidPrefix kOther{
    {0xb1, 0xb2, 0xb3, 0xb4, 0xb5, 0xb6, 0xb7, 0xb8, 0xb9, 0xba, 0xbb, 0xbc}};

// The 16 is the distance from the end of its own field to the inline QoS or payload: reader id 4,
// writer id 4, sequence number 8. The last four bytes are the payload's encapsulation header with
// no data after it. Varying only the low half of the sequence number lets tests tell the DATA
// submessages apart.
BodyBuilder data_body(std::uint32_t sn) {
  BodyBuilder b(true);
  b.u16(0).u16(16).entity(kReader).entity(kUserWriter).sn(0, sn).raw({0, 1, 0, 0});
  return b;
}

// The fraction counts units of 2^-32 second, so 0x80000000 is half a second.
BodyBuilder info_ts(std::uint32_t seconds, std::uint32_t fraction) {
  BodyBuilder b(true);
  b.u32(seconds).u32(fraction);
  return b;
}

BodyBuilder prefix_body(const types::GuidPrefix& prefix) {
  BodyBuilder b(true);
  b.raw(prefix);
  return b;
}

// Announces the range 1 to 1 with a count of 1.
BodyBuilder heartbeat_body() {
  BodyBuilder b(true);
  b.entity(kReader).entity(kWriter).sn(0, 1).sn(0, 1).u32(1);
  return b;
}

// Every entry must hold a Data, so use this only on messages whose sole entity submessages are
// DATA. The low half identifies the sample because data_body leaves the high half 0.
std::vector<std::uint32_t> data_numbers(const std::vector<EntitySubmessage>& entities) {
  std::vector<std::uint32_t> out;
  for (const auto& e : entities) out.push_back(e.as<Data>().writer_sn.low);
  return out;
}

// The state before anything is parsed: the reply address is the sender's, but with port 0, since
// only the address is taken over. The destination starts as this participant, so a message without
// INFO_DST is meant for it.
TEST(MessageReceiver, InitialStateRepliesToTheSender) {
  MessageReceiver v4(kOwnPrefix, kSenderAddress);
  const ReceiverState& s = v4.initial_state();
  ASSERT_EQ(s.unicast_reply_locator_list.size(), 1u);
  EXPECT_EQ(s.unicast_reply_locator_list[0],
            Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, {192, 168, 1, 20}, 0));
  ASSERT_EQ(s.multicast_reply_locator_list.size(), 1u);
  // The multicast entry carries only a kind; its port and address are zero.
  EXPECT_EQ(s.multicast_reply_locator_list[0], (Locator{types::LOCATOR_KIND_UDPv4, 0, {}}));
  EXPECT_EQ(s.timestamp, types::TIME_INVALID);
  EXPECT_FALSE(s.have_timestamp);
  EXPECT_EQ(s.source_guid_prefix, types::GuidPrefix{});
  EXPECT_EQ(s.dest_guid_prefix, kOwnPrefix);
  EXPECT_EQ(s.source_version, (types::ProtocolVersion{2, 5}));
  EXPECT_EQ(s.source_vendor_id, (types::VendorId{0, 0}));
  EXPECT_EQ(v4.message(), nullptr);
  EXPECT_TRUE(v4.entity_submessages().empty());

  // The IPv6 loopback address ::1, to show that the locator kind follows the family of the
  // sender's address.
  common::SocketAddressV6 address{};
  address.ip[15] = 1;
  MessageReceiver v6(kOwnPrefix, address);
  EXPECT_EQ(v6.initial_state().unicast_reply_locator_list[0],
            Locator::from_ipv6(types::LOCATOR_KIND_UDPv6, address.ip, 0));
}

// Each entity submessage sees the INFO submessages before it, not those after it.
TEST(MessageReceiver, TimestampIsPerSubmessage) {
  Parsed parsed(MessageBuilder()
                    .sub(INFO_TS, info_ts(100, 0x80000000))
                    .sub(DATA, data_body(1), kDataFlag)
                    .sub(INFO_TS, info_ts(200, 0))
                    .sub(DATA, data_body(2), kDataFlag)
                    .sub(INFO_TS, BodyBuilder(true), kInvalidateFlag)
                    .sub(DATA, data_body(3), kDataFlag)
                    .bytes());
  ASSERT_TRUE(parsed.message);
  const auto entities = parsed.receiver.entity_submessages();
  ASSERT_EQ(data_numbers(entities), (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_TRUE(entities[0].state->have_timestamp);
  EXPECT_EQ(entities[0].state->timestamp, (types::RtpsTime{100, 0x80000000}));
  EXPECT_EQ(entities[1].state->timestamp, (types::RtpsTime{200, 0}));
  EXPECT_FALSE(entities[2].state->have_timestamp);
  EXPECT_EQ(entities[2].state->timestamp, (types::RtpsTime{200, 0}));  // kept, but not had
  // Nothing follows the last DATA, so the receiver's final state must equal the one attached to
  // it.
  EXPECT_EQ(parsed.receiver.state(), *entities[2].state);
}

// Seconds are unsigned: 0x80000000 is 2147483648, one past the largest signed 32-bit value, and
// must not turn negative or count as invalid. For the sub-nanosecond row, a fraction of 3 is 3 /
// 2^32 s, about 0.7 ns, which is dropped, while 0x40000000 is exactly 250000000 ns and survives.
TEST(MessageReceiver, TimestampsAfter2038AreValid) {
  struct Case {
    std::uint32_t seconds;
    std::uint32_t fraction;
    types::RtpsTime expected;
  } cases[] = {
      {0x80000000, 0, {0x80000000, 0}},
      {0xfffffffe, 0x40000000, {0xfffffffe, 0x40000000}},
      {0xffffffff, 0xffffffff, types::TIME_INVALID},
      // Held at nanosecond resolution: a fraction below one nanosecond reads as 0.
      {5, 3, {5, 0}},
  };
  for (const auto& c : cases) {
    Parsed parsed(MessageBuilder()
                      .sub(INFO_TS, info_ts(c.seconds, c.fraction))
                      .sub(DATA, data_body(1), kDataFlag)
                      .bytes());
    ASSERT_TRUE(parsed.message);
    const auto entities = parsed.receiver.entity_submessages();
    ASSERT_EQ(entities.size(), 1u);
    // Holds for the TIME_INVALID row too: an INFO_TS without the invalidate flag sets
    // have_timestamp whatever value it carries, so callers cannot infer one from the other.
    EXPECT_TRUE(entities[0].state->have_timestamp);
    EXPECT_EQ(entities[0].state->timestamp, c.expected) << c.seconds;
  }
}

// The receiver lists submessages addressed to other participants as well; comparing
// dest_guid_prefix is left to the caller, as the loop below does. Here sample 2 is listed but
// filtered out.
TEST(MessageReceiver, DestinationIsPerSubmessage) {
  Parsed parsed(MessageBuilder()
                    .sub(INFO_DST, prefix_body(kOwnPrefix))
                    .sub(DATA, data_body(1), kDataFlag)
                    .sub(INFO_DST, prefix_body(kOther))
                    .sub(DATA, data_body(2), kDataFlag)
                    .sub(INFO_DST, prefix_body({}))
                    .sub(DATA, data_body(3), kDataFlag)
                    .bytes());
  ASSERT_TRUE(parsed.message);
  std::vector<std::uint32_t> for_us;
  for (const auto& e : parsed.receiver.entity_submessages()) {
    if (e.state->dest_guid_prefix == kOwnPrefix) for_us.push_back(e.as<Data>().writer_sn.low);
  }
  // The unknown prefix stands for this participant again.
  EXPECT_EQ(for_us, (std::vector<std::uint32_t>{1, 3}));
}

TEST(MessageReceiver, SourceChangesWhatFollows) {
  BodyBuilder src(true);
  // Four unused bytes, then protocol version 2.4, the two vendor id bytes and the new source
  // prefix.
  src.u32(0).raw({2, 4, 0x01, 0x0f}).raw(kOther);
  Parsed parsed(MessageBuilder()
                    .sub(INFO_TS, info_ts(100, 0))
                    .sub(DATA, data_body(1), kDataFlag)
                    .sub(INFO_SRC, src)
                    .sub(DATA, data_body(2), kDataFlag)
                    .bytes());
  ASSERT_TRUE(parsed.message);
  const auto entities = parsed.receiver.entity_submessages();
  ASSERT_EQ(entities.size(), 2u);
  // Before any INFO_SRC the state's source prefix is still all zero, although the header names
  // kSenderPrefix. Code that needs the sender must take it from the message header in that case.
  EXPECT_EQ(entities[0].state->source_guid_prefix, types::GuidPrefix{});
  EXPECT_TRUE(entities[0].state->have_timestamp);
  const ReceiverState& after = *entities[1].state;
  EXPECT_EQ(after.source_guid_prefix, kOther);
  EXPECT_EQ(after.source_version, (types::ProtocolVersion{2, 4}));
  EXPECT_EQ(after.source_vendor_id, (types::VendorId{0x01, 0x0f}));
  // INFO_SRC also drops the earlier timestamp and reply locators, because they described the
  // previous source. Each list is left with a single LOCATOR_INVALID, not empty.
  EXPECT_FALSE(after.have_timestamp);
  ASSERT_EQ(after.unicast_reply_locator_list.size(), 1u);
  EXPECT_EQ(after.unicast_reply_locator_list[0], types::LOCATOR_INVALID);
  ASSERT_EQ(after.multicast_reply_locator_list.size(), 1u);
  EXPECT_EQ(after.multicast_reply_locator_list[0], types::LOCATOR_INVALID);
  // The header's prefix is the message's, untouched by INFO_SRC.
  EXPECT_EQ((*parsed.message)->guid_prefix, kSenderPrefix);
}

// Each reply submessage replaces both locator lists, so a multicast list set by one must not leak
// past a later one that lacks the multicast flag.
TEST(MessageReceiver, ReplyLocators) {
  BodyBuilder ip4_both(true);
  ip4_both.u32(0x7f000001).u32(7410).u32(0xefff0001).u32(7400);
  // Big-endian, unlike its neighbours, so address and port are also read in the other byte order.
  BodyBuilder ip4_unicast(false);
  ip4_unicast.u32(0x0a000002).u32(7411);
  // The long form is a count followed by locators of 24 bytes: kind, port and a 16-byte address.
  // An IPv4 address fills the last four of those bytes. The unicast list has two entries and the
  // multicast list after it has one.
  BodyBuilder reply(true);
  reply.u32(2);
  reply.u32(1).u32(7000).raw(Bytes(12, 0)).raw({10, 0, 0, 1});
  reply.u32(2).u32(7001).raw(Bytes(16, 0xfe));
  reply.u32(1).u32(1).u32(7400).raw(Bytes(12, 0)).raw({239, 255, 0, 1});
  Parsed parsed(MessageBuilder()
                    .sub(INFO_REPLY_IP4, ip4_both, kMulticastFlag)
                    .sub(DATA, data_body(1), kDataFlag)
                    .sub(INFO_REPLY_IP4, ip4_unicast)
                    .sub(DATA, data_body(2), kDataFlag)
                    .sub(INFO_REPLY, reply, kMulticastFlag)
                    .sub(DATA, data_body(3), kDataFlag)
                    .sub(INFO_REPLY, reply)  // without M the multicast list is not read
                    .sub(DATA, data_body(4), kDataFlag)
                    .bytes());
  ASSERT_TRUE(parsed.message);
  const auto e = parsed.receiver.entity_submessages();
  ASSERT_EQ(e.size(), 4u);
  auto list = [](const ReplyLocatorList& l) { return std::vector<Locator>(l.begin(), l.end()); };
  const Locator loopback = Locator::from_ipv4(1, {127, 0, 0, 1}, 7410);
  const Locator group = Locator::from_ipv4(1, {239, 255, 0, 1}, 7400);
  EXPECT_EQ(list(e[0].state->unicast_reply_locator_list), std::vector{loopback});
  EXPECT_EQ(list(e[0].state->multicast_reply_locator_list), std::vector{group});
  EXPECT_EQ(list(e[1].state->unicast_reply_locator_list),
            std::vector{Locator::from_ipv4(1, {10, 0, 0, 2}, 7411)});
  // Empty, not the group from the first submessage: a missing multicast list clears the old one.
  EXPECT_TRUE(e[1].state->multicast_reply_locator_list.empty());
  Locator v6{2, 7001, {}};
  v6.address.fill(0xfe);
  EXPECT_EQ(list(e[2].state->unicast_reply_locator_list),
            (std::vector{Locator::from_ipv4(1, {10, 0, 0, 1}, 7000), v6}));
  EXPECT_EQ(list(e[2].state->multicast_reply_locator_list), std::vector{group});
  EXPECT_TRUE(e[3].state->multicast_reply_locator_list.empty());
}

// Both bodies are one byte short, 11 of 12 for the prefix and 7 of 8 for the time. Such an INFO
// changes nothing and does not stop the parse, so the DATA behind it is still listed. Had the zero
// bytes been taken as a time, the 100 seconds would be gone.
TEST(MessageReceiver, UnreadableInfoLeavesTheStateAsItWas) {
  Parsed parsed(MessageBuilder()
                    .sub(INFO_TS, info_ts(100, 0))
                    .sub(INFO_DST, 1, Bytes(11, 0))
                    .sub(INFO_TS, 1, Bytes(7, 0))
                    .sub(DATA, data_body(1), kDataFlag)
                    .bytes());
  ASSERT_TRUE(parsed.message);
  const auto e = parsed.receiver.entity_submessages();
  ASSERT_EQ(e.size(), 1u);
  EXPECT_EQ(e[0].state->timestamp, (types::RtpsTime{100, 0}));
  EXPECT_EQ(e[0].state->dest_guid_prefix, kOwnPrefix);
}

TEST(MessageReceiver, ListsEntitySubmessagesInMessageOrder) {
  BodyBuilder nack(true);
  // Asks for fragment 1: the set has base 1 and one bit, and the most significant bit of the
  // bitmap word stands for the base. The final 1 is the count.
  nack.entity(kReader).entity(kWriter).sn(0, 1).u32(1).u32(1).u32(0x80000000).u32(1);
  BodyBuilder ack(true);
  // A set of zero bits has no bitmap word, so the count follows directly.
  ack.entity(kReader).entity(kWriter).sn(0, 1).u32(0).u32(1);
  Parsed parsed(MessageBuilder()
                    .sub(INFO_DST, prefix_body(kOwnPrefix))
                    .sub(INFO_TS, info_ts(1, 0))
                    .sub(DATA, data_body(1), kDataFlag)
                    .sub(PAD, BodyBuilder(true))
                    .sub(HEARTBEAT, heartbeat_body())
                    .sub(NACK_FRAG, nack)
                    .sub(ACKNACK, ack)
                    .bytes());
  ASSERT_TRUE(parsed.message);
  std::vector<EntitySubmessageKind> kinds;
  for (const auto& e : parsed.receiver.entity_submessages()) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector{EntitySubmessageKind::Data, EntitySubmessageKind::Heartbeat,
                                EntitySubmessageKind::NackFrag, EntitySubmessageKind::AckNack}));
  // The message keeps all seven submessages, including the INFO_DST, INFO_TS and PAD that the
  // entity list leaves out.
  EXPECT_EQ((*parsed.message)->submessages.size(), 7u);
}

TEST(MessageReceiver, NextParseReplacesTheMessageAndStartsAfresh) {
  MessageReceiver receiver(kOwnPrefix, kSenderAddress);
  auto first = parse_rtps_message(
      receiver,
      MessageBuilder().sub(INFO_TS, info_ts(1, 0)).sub(DATA, data_body(1), kDataFlag).shared());
  ASSERT_TRUE(first);
  // A weak pointer observes the first message without keeping it alive.
  std::weak_ptr<const RtpsMessage> old = *first;
  first =
      parse_rtps_message(receiver, MessageBuilder().sub(DATA, data_body(2), kDataFlag).shared());
  ASSERT_TRUE(first);
  // Expires only once both owners let go: the receiver by parsing again, and first by being
  // assigned the new result. A receiver that held on to the old message would fail here.
  EXPECT_TRUE(old.expired());
  const auto e = receiver.entity_submessages();
  ASSERT_EQ(e.size(), 1u);
  // The second message has no INFO_TS, so a timestamp here could only come from the first one.
  EXPECT_FALSE(e[0].state->have_timestamp);
}

// The last byte of the writer id, its entity kind, decides: 0xc2 marks a builtin writer. INFO
// submessages in front are stepped over by their length, and bytes that end too early count as not
// builtin.
TEST(IsBuiltinTraffic, LooksAtTheFirstEntitySubmessage) {
  auto data_from = [](const types::EntityId& writer) {
    BodyBuilder b(true);
    b.u16(0).u16(16).entity(kReader).entity(writer).sn(0, 1);
    return b;
  };
  // In the cut case the kind byte would be at body offset 11 (2 + 2 + 4 + 3), but only 10 bytes
  // are present despite the stated 20. In the zero-length case the submessage extends to the end
  // of the message, so the builtin DATA after it is part of its body and is not looked at.
  struct Case {
    const char* what;
    Bytes bytes;
    bool builtin;
  } cases[] = {
      {"DATA from the SPDP writer",
       MessageBuilder()
           .sub(INFO_TS, info_ts(1, 0))
           .sub(DATA, data_from({{0, 1, 0}, {0xc2}}))
           .bytes(),
       true},
      {"DATA from a user writer", MessageBuilder().sub(DATA, data_from(kUserWriter)).bytes(),
       false},
      {"HEARTBEAT of a builtin writer", MessageBuilder().sub(HEARTBEAT, heartbeat_body()).bytes(),
       true},
      {"a big-endian length is walked past",
       MessageBuilder()
           .sub(INFO_TS, 0, Bytes(8, 0))
           .sub(DATA, data_from({{0, 1, 0}, {0xc2}}))
           .bytes(),
       true},
      {"only INFO_TS", MessageBuilder().sub(INFO_TS, info_ts(1, 0)).bytes(), false},
      {"shorter than 24 bytes", MessageBuilder().raw({0x15, 0x01, 0x00}).bytes(), false},
      {"cut before the kind byte",
       MessageBuilder().sub_with_length(DATA, 1, 20, Bytes(10, 0)).bytes(), false},
      {"a zero length ends the walk",
       MessageBuilder().sub(0x80, 1, {}).sub(DATA, data_from({{0, 1, 0}, {0xc2}})).bytes(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_builtin_traffic(c.bytes), c.builtin) << c.what;
}

}  // namespace
}  // namespace zorvane::rtps::messages
