/*
 * Feeds hand-built byte messages to the RTPS parser and compares the outcome with exact errors,
 * lists of submessage ids or whole decoded bodies. BodyBuilder writes the fields of one submessage
 * in a chosen byte order, MessageBuilder puts headers around such bodies, and Parsed runs the
 * parser and keeps its result beside the receiver. The first tests cover the message header and
 * the walk from one submessage to the next, including lengths that are zero, too long or in the
 * other byte order. The last one covers the body readers, kind by kind.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "rtps/messages/message_receiver.hpp"
#include "rtps/wire/wire_test_util.hpp"

namespace zorvane::rtps::messages {
namespace {

using namespace submessages;
using namespace test_support;

// The body is 28 bytes: two entity ids of 4, two sequence numbers of 8 and the count of 4. Several
// tests below rely on that size.
BodyBuilder heartbeat_body(bool le, std::uint32_t count = 1) {
  BodyBuilder b(le);
  b.entity(kReader).entity(kWriter).sn(0, 1).sn(0, 3).u32(count);
  return b;
}

// Keeps the order and any duplicates, so a comparison also shows a submessage read twice or out of
// place.
std::vector<std::uint8_t> ids_of(const RtpsMessage& message) {
  std::vector<std::uint8_t> ids;
  for (const auto& s : message.submessages) ids.push_back(s.header.submessage_id);
  return ids;
}

TEST(ParseRtpsMessage, HeaderErrorsGiveTheirExactTexts) {
  // A bare header is 20 bytes, so dropping the last byte gives the longest input that is still too
  // short.
  const Bytes header = MessageBuilder().bytes();
  // Each input passes the checks that come before the one it aims at. The bad magic has all 20
  // bytes, so its length cannot be what is refused, and version 3.0 comes with a valid magic.
  struct Case {
    const char* what;
    Bytes bytes;
    RtpsErrorCode code;
    const char* text;
  } cases[] = {
      {"19 bytes", Bytes(header.begin(), header.end() - 1),
       RtpsErrorCode::BufferTooShortForRtpsHeader, "Buffer too short to contain RTPS header: 19"},
      {"empty",
       {},
       RtpsErrorCode::BufferTooShortForRtpsHeader,
       "Buffer too short to contain RTPS header: 0"},
      {"bad magic", from_hex("52 54 50 58 02 05 01 f0 01 02 03 04 05 06 07 08 09 0a 0b 0c"),
       RtpsErrorCode::InvalidRtpsMagic, "Invalid RTPS magic number"},
      {"version 3.0", MessageBuilder(3, 0).bytes(), RtpsErrorCode::InvalidRtpsHeader,
       "Invalid RTPS header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed(c.bytes);
    ASSERT_FALSE(parsed.message);
    EXPECT_EQ(parsed.message.error(), RtpsError(c.code, c.text));
    // A failed parse must leave no message behind in the receiver.
    EXPECT_EQ(parsed.receiver.message(), nullptr);
  }
}

TEST(ParseRtpsMessage, OlderAndNewerMinorVersionsAreRead) {
  // Major versions 1 and 2 are accepted with minor numbers below and above 2.5, in contrast to the
  // 3.0 refused above.
  for (auto [major, minor] : {std::pair{1, 0}, {2, 9}, {2, 5}}) {
    Parsed parsed(MessageBuilder(major, minor).sub(HEARTBEAT, heartbeat_body(true)).bytes());
    ASSERT_TRUE(parsed.message);
    EXPECT_EQ((*parsed.message)->version,
              (types::ProtocolVersion{std::uint8_t(major), std::uint8_t(minor)}));
    EXPECT_EQ((*parsed.message)->guid_prefix, kSenderPrefix);
    EXPECT_EQ((*parsed.message)->submessages.size(), 1u);
    // The receiver must hold the very message that the parse returned.
    EXPECT_EQ(parsed.receiver.message(), *parsed.message);
  }
}

TEST(ParseRtpsMessage, WalkKeepsWhatItCouldRead) {
  const Bytes heartbeat = heartbeat_body(true).bytes();
  // The cases separate two kinds of damage. A length that cannot be followed ends the walk: 29 is
  // declared where 28 bytes remain, or 2 bytes are left where a submessage header needs 4. A body
  // that cannot be read, such as a HEARTBEAT cut to 24 bytes and so missing its count, is dropped
  // alone, because its length still tells where the next submessage starts.
  struct Case {
    const char* what;
    Bytes bytes;
    std::vector<std::uint8_t> ids;
  } cases[] = {
      {"header alone", MessageBuilder().bytes(), {}},
      {"2 stray bytes after a HEARTBEAT",
       MessageBuilder().sub(HEARTBEAT, 1, heartbeat).raw({0x07, 0x01}).bytes(),
       {HEARTBEAT}},
      {"length past the end keeps the earlier submessages",
       MessageBuilder()
           .sub(HEARTBEAT, 1, heartbeat)
           .sub_with_length(HEARTBEAT, 1, 29, heartbeat)
           .bytes(),
       {HEARTBEAT}},
      {"unknown and vendor-specific ids are skipped",
       MessageBuilder()
           .sub(0x80, 1, from_hex("de ad be ef"))
           .sub(0x02, 0, from_hex("00 00 00 00"))
           .sub(0xff, 1, {})  // a zero length swallows nothing here: it is at the end anyway
           .bytes(),
       {}},
      {"vendor submessage between two HEARTBEATs",
       MessageBuilder()
           .sub(HEARTBEAT, 1, heartbeat)
           .sub(0x80, 1, from_hex("01 02 03 04 05 06 07 08"))
           .sub(HEARTBEAT, 1, heartbeat)
           .bytes(),
       {HEARTBEAT, HEARTBEAT}},
      {"malformed submessage dropped, next one read",
       MessageBuilder()
           .sub(HEARTBEAT, 1, Bytes(heartbeat.begin(), heartbeat.end() - 4))
           .sub(PAD, 1, {})
           .sub(HEARTBEAT, 1, heartbeat)
           .bytes(),
       {PAD, HEARTBEAT}},
      {"zero-length PAD and INFO_TS swallow nothing",
       MessageBuilder()
           .sub(PAD, 1, {})
           .sub(INFO_TS, 1 | kInvalidateFlag, {})
           .sub(HEARTBEAT, 1, heartbeat)
           .bytes(),
       {PAD, INFO_TS, HEARTBEAT}},
      {"zero-length INFO_TS without I is dropped, what follows read",
       MessageBuilder().sub(INFO_TS, 1, {}).sub(HEARTBEAT, 1, heartbeat).bytes(),
       {HEARTBEAT}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Parsed parsed(c.bytes);
    // Damage after the header does not fail the parse, so even a case that expects no ids must
    // give a message.
    ASSERT_TRUE(parsed.message);
    EXPECT_EQ(ids_of(**parsed.message), c.ids);
  }
}

TEST(ParseRtpsMessage, ZeroLengthOfOtherKindsRunsToTheEnd) {
  BodyBuilder data(true);
  // The 16 counts the bytes from just after that field to the end of the sequence number: 4 + 4 +
  // 8. With the two 16-bit fields in front, the fixed part is 20 bytes, and the 7 raw bytes after
  // it are the payload.
  data.u16(0).u16(16).entity(kReader).entity(kUserWriter).sn(0, 1).raw({0, 1, 0, 0, 9, 9, 9});
  Parsed parsed(MessageBuilder()
                    .sub(HEARTBEAT, heartbeat_body(true))
                    .sub_with_length(DATA, 1 | kDataFlag, 0, data.bytes())
                    .bytes());
  ASSERT_TRUE(parsed.message);
  ASSERT_EQ(ids_of(**parsed.message), (std::vector<std::uint8_t>{HEARTBEAT, DATA}));
  const Data& read = *(*parsed.message)->submessages[1].get_if<Data>();
  // The declared length is 0, so the payload's end can come only from the end of the message. All
  // 7 bytes must be there, although the total is no multiple of four.
  EXPECT_EQ(to_bytes(read.serialized_payload.view()), from_hex("00 01 00 00 09 09 09"));
}

TEST(ParseRtpsMessage, BigEndianLengthIsReadInItsOrder) {
  Bytes body = heartbeat_body(false).bytes();
  // Read in the wrong order the length would be 0x2400, or 9216, far past the end, and the walk
  // would stop with nothing read. The 8 zero bytes added after the 28 of the HEARTBEAT must be
  // stepped over to reach the second one.
  body.resize(0x24, 0);  // length 0x0024 written 00 24
  Parsed parsed(
      MessageBuilder().sub(HEARTBEAT, 0, body).sub(HEARTBEAT, heartbeat_body(false)).bytes());
  ASSERT_TRUE(parsed.message);
  EXPECT_EQ((*parsed.message)->submessages.size(), 2u);
  EXPECT_EQ((*parsed.message)->submessages[0].header.octets_to_next_header, 0x24);
}

TEST(ParseRtpsMessage, PayloadsAreSlicesOfTheReceivedBuffer) {
  BodyBuilder data(true);
  data.u16(0).u16(16).entity(kReader).entity(kUserWriter).sn(0, 1).raw({0, 1, 0, 0});
  const serialize::SharedBytes bytes = MessageBuilder().sub(DATA, data, kDataFlag).shared();
  // Built by hand here because the test needs the buffer itself, to compare the payload's storage
  // with it.
  MessageReceiver receiver(kOwnPrefix, kSenderAddress);
  auto message = parse_rtps_message(receiver, bytes);
  ASSERT_TRUE(message);
  const Data& read = *(*message)->submessages[0].get_if<Data>();
  EXPECT_TRUE(read.serialized_payload.shares_storage_with(bytes));
  // The payload starts after the message header of 20 bytes, the submessage header of 4 and the
  // fixed DATA fields of 20. An equal address shows that nothing was copied.
  EXPECT_EQ(read.serialized_payload.data(), bytes.data() + 20 + 4 + 20);
}

// The same record read from either byte order, for every kind with multi-byte fields.
TEST(SubmessageReaders, BigAndLittleEndianBodiesReadAlike) {
  struct Case {
    const char* what;
    std::uint8_t id;
    std::uint8_t flags;
    // A function and not finished bytes, so that the same fields can be written once in each byte
    // order.
    std::function<void(BodyBuilder&)> body;
    SubmessageBody expected;
  };
  InlineQos qos;
  qos.parameters.push_back({0x0070, 16, {}});
  qos.parameters[0].value.assign(Bytes(16, 0xab));
  qos.parameters.push_back({0x0001, 0, {}});
  // The first parameter takes 4 bytes of id and length plus 16 of value, and the closing one takes
  // 4 with no value: 20 + 4 = 24.
  qos.consumed = 24;
  Data data;
  data.reader_id = kReader;
  data.writer_id = kUserWriter;
  // Both halves are non-zero and different, so a reader that swapped them would be caught.
  data.writer_sn = {1, 2};
  data.inline_qos = qos;
  data.serialized_payload = serialize::SharedBytes(from_hex("00 00 00 00 01 02"));
  // Fragments 1 and 2 of 3 bytes each, from a sample of 7, so the payload is 6 bytes and a third
  // fragment of 1 byte is left out.
  const DataFrag frag = data_frag_of({0, 9}, 1, 2, 3, 7, from_hex("01 02 03 04 05 06"));
  const Case cases[] = {
      {"ACKNACK", ACKNACK, 0,
       [](BodyBuilder& b) {
         // 33 bits need a second word. The top bit of each word is set, which stands for 4 and for
         // 4 + 32 = 36.
         b.entity(kReader).entity(kWriter).sn(0, 4).u32(33).u32(0x80000000).u32(0x80000000).u32(6);
       },
       AckNack{kReader, kWriter, {{0, 4}, 33, {0x80000000, 0x80000000}}, 6}},
      {"HEARTBEAT", HEARTBEAT, 0,
       [](BodyBuilder& b) { b.entity(kReader).entity(kWriter).sn(0, 2).sn(1, 0).u32(77); },
       Heartbeat{kReader, kWriter, {0, 2}, {1, 0}, 77}},
      {"GAP", GAP, 0,
       [](BodyBuilder& b) {
         b.entity(kReader).entity(kWriter).sn(0, 2).sn(0, 4).u32(1).u32(0x80000000);
       },
       Gap{kReader, kWriter, {0, 2}, {{0, 4}, 1, {0x80000000}}}},
      {"NACK_FRAG", NACK_FRAG, 0,
       [](BodyBuilder& b) {
         // The base is 3 and the two top bits are set, so fragments 3 and 4 are asked for.
         b.entity(kReader).entity(kWriter).sn(0, 2).u32(3).u32(2).u32(0xc0000000).u32(4);
       },
       NackFrag{kReader, kWriter, {0, 2}, {3, 2, {0xc0000000}}, 4}},
      {"HEARTBEAT_FRAG", HEARTBEAT_FRAG, 0,
       [](BodyBuilder& b) { b.entity(kReader).entity(kWriter).sn(0, 2).u32(9).u32(5); },
       HeartbeatFrag{kReader, kWriter, {0, 2}, 9, 5}},
      {"INFO_TS", INFO_TS, 0, [](BodyBuilder& b) { b.u32(0x90000000).u32(0x40000000); },
       InfoTimestamp{types::RtpsTime{0x90000000, 0x40000000}}},
      {"INFO_SRC", INFO_SRC, 0,
       [](BodyBuilder& b) {
         b.u32(0).raw({2, 3, 0x01, 0x02}).raw(kOwnPrefix);
       },
       InfoSource{{2, 3}, {0x01, 0x02}, kOwnPrefix}},
      {"INFO_DST", INFO_DST, 0, [](BodyBuilder& b) { b.raw(kOwnPrefix); },
       InfoDestination{kOwnPrefix}},
      {"INFO_REPLY_IP4", INFO_REPLY_IP4, kMulticastFlag,
       [](BodyBuilder& b) { b.u32(0x7f000001).u32(7410).u32(0xefff0001).u32(7400); },
       InfoReplyIp4{{0x7f000001, 7410}, LocatorUdpV4{0xefff0001, 7400}}},
      {"INFO_REPLY", INFO_REPLY, kMulticastFlag,
       [](BodyBuilder& b) {
         // One locator in the list: kind, port, then a 16-byte address whose last four bytes hold
         // the IPv4 address. The next line adds the multicast list, which is read because the flag
         // is set.
         b.u32(1).u32(1).u32(7410).raw(Bytes(12, 0)).raw({10, 0, 0, 1});
         b.u32(1).u32(1).u32(7400).raw(Bytes(12, 0)).raw({239, 255, 0, 1});
       },
       InfoReply{{types::Locator::from_ipv4(1, {10, 0, 0, 1}, 7410)},
                 {types::Locator::from_ipv4(1, {239, 255, 0, 1}, 7400)}}},
      {"DATA with inline QoS", DATA, kInlineQosFlag | kDataFlag,
       [](BodyBuilder& b) {
         b.u16(0).u16(16).entity(kReader).entity(kUserWriter).sn(1, 2);
         b.u16(0x0070).u16(16).raw(Bytes(16, 0xab)).u16(0x0001).u16(0);
         b.raw({0, 0, 0, 0, 1, 2});
       },
       data},
      {"DATA_FRAG", DATA_FRAG, 0,
       [](BodyBuilder& b) {
         // 28 is the distance to the end of the fixed fields: 4 + 4 + 8 + 4 + 2 + 2 + 4.
         b.u16(0).u16(28).entity({}).entity(kUserWriter).sn(0, 9).u32(1).u16(2).u16(3).u32(7);
         // The two trailing zeros pad the body to a multiple of four and must not show up in the
         // payload, which the expected record gives as 6 bytes.
         b.raw({1, 2, 3, 4, 5, 6, 0, 0});
       },
       frag},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (bool le : {true, false}) {
      SCOPED_TRACE(le ? "little-endian" : "big-endian");
      BodyBuilder body(le);
      c.body(body);
      Parsed parsed(MessageBuilder().sub(c.id, body, c.flags).bytes());
      ASSERT_TRUE(parsed.message);
      ASSERT_EQ((*parsed.message)->submessages.size(), 1u);
      // Compares the body alone, since the header's flags differ between the two byte orders.
      EXPECT_EQ((*parsed.message)->submessages[0].body, c.expected);
    }
  }
}

}  // namespace
}  // namespace zorvane::rtps::messages
