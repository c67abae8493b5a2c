/*
 * Checks the exact bytes that RTPS messages are written as, and what the receiver makes of those
 * bytes. A test fills submessage structs, turns them into Submessage records with from_body, joins
 * them with message_of and calls write_to_vec or write_to_buffer; where reading matters, Parsed
 * runs a fresh receiver over the bytes. DirectMessage takes the same structs without the record
 * step and is held to the output of write_to_vec. Failed writes are tested too, including what
 * they leave in the caller's buffer. The expected bytes start with kHeaderHex, which fits because
 * message_of sends from kSenderPrefix.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "rtps/messages/message_receiver.hpp"
#include "rtps/messages/rtps_message.hpp"
#include "rtps/wire/wire_test_util.hpp"

namespace zorvane::rtps::messages {
namespace {

using namespace submessages;
using namespace test_support;
using serialize::SharedBytes;

// num_bits and words are passed on as given, with no check against each other, so the caller
// supplies one word for every 32 bits begun: 33 bits need two words.
types::SequenceNumberSet sn_set(std::int64_t base, std::uint32_t num_bits,
                                types::NumberSetBitmap words = {}) {
  return {types::SequenceNumber::from_value(base), num_bits, words};
}

// Keeps the parameters in the order given and adds no sentinel. The writer supplies that, which is
// why the golden DATA bytes have 01 00 00 00 after the one parameter listed here.
InlineQos inline_qos(std::initializer_list<std::pair<std::uint16_t, Bytes>> parameters) {
  InlineQos qos;
  for (const auto& [pid, value] : parameters) {
    InlineQosParameter p;
    p.pid = pid;
    p.value.assign(value);
    qos.parameters.push_back(p);
  }
  return qos;
}

// The port is a 32-bit field on the wire: 7410 is 0x1cf2 and so goes out as f2 1c 00 00. The four
// address bytes come last, after twelve zeros.
types::Locator udp(std::array<std::uint8_t, 4> ip, std::uint32_t port) {
  return types::Locator::from_ipv4(types::LOCATOR_KIND_UDPv4, ip, port);
}

// One message holding a single submessage. The bars in body_hex just part the fields for the eye,
// since from_hex skips them.
struct GoldenCase {
  const char* what;
  Submessage submessage;
  const char* body_hex;  // submessage header and body after the RTPS header
};

// Every writer's bytes, and the receiver reading them back into the same record.
TEST(MessageWriter, GoldenBytesAndReadBack) {
  // Four bytes of encapsulation header and one data byte. Three zeros fill the last word, so the
  // body is 20 + 8 = 28 bytes (1c 00) and the options byte changes from 00 to 03.
  Data data5;
  data5.writer_id = kUserWriter;
  data5.writer_sn = {0, 1};
  data5.serialized_payload = SharedBytes(from_hex("00 01 00 00 41"));

  Data data_qos = data5;
  data_qos.writer_sn = {0, 2};
  // Five bytes do not fill whole words, so the value goes out with three zeros and the length 8.
  // The body is then 20 fixed bytes + 12 for the parameter + 4 for the sentinel + 4 of payload =
  // 40, or 28 00.
  data_qos.inline_qos = inline_qos({{0x0005, from_hex("01 02 03 04 05")}});
  data_qos.serialized_payload = SharedBytes(from_hex("00 01 00 00"));

  // A 10-byte sample in fragments of 4 has fragments of 4, 4 and 2 bytes. Number 2 is a full one
  // and needs no padding.
  DataFrag frag = data_frag_of({0, 1}, 2, 1, 4, 10, from_hex("05 06 07 08"));
  frag.extra_flags = 7;            // the writer always puts 0 ...
  frag.octets_to_inline_qos = 99;  // ... and 28

  InfoReply reply;
  reply.unicast_locator_list = {udp({127, 0, 0, 1}, 7410), udp({127, 0, 0, 1}, 7411)};
  reply.multicast_locator_list = {udp({239, 255, 0, 1}, 7400)};

  // The length in bytes 2 and 3 counts what follows the 4-byte submessage header. ACKNACK without
  // bits has 4+4+8+4+4 = 24 (0x18); 33 bits add two words for 32 (0x20), and 256 bits add eight
  // for 56 (0x38). In INFO_TS half a second is the fraction 0x80000000. INFO_REPLY keeps an
  // address in reading order (7f 00 00 01), while INFO_REPLY_IP4 holds it as a 32-bit number,
  // which little-endian turns into 01 00 00 7f.
  const GoldenCase cases[] = {
      {"ACKNACK, 0 bits",
       Submessage::from_body(AckNack{kReader, kWriter, sn_set(1, 0), 7}, kFinalFlag),
       "06 03 18 00 | 00 00 04 c7 | 00 00 03 c2 | 00 00 00 00 01 00 00 00 | 00 00 00 00 |"
       "07 00 00 00"},
      {"ACKNACK, 33 bits",
       Submessage::from_body(AckNack{kReader, kWriter, sn_set(5, 33, {0x80000001, 0x80000000}), 8}),
       "06 01 20 00 | 00 00 04 c7 | 00 00 03 c2 | 00 00 00 00 05 00 00 00 | 21 00 00 00 |"
       "01 00 00 80 | 00 00 00 80 | 08 00 00 00"},
      {"ACKNACK, 256 bits",
       Submessage::from_body(AckNack{
           kReader, kWriter, sn_set(1, 256, {0xffffffff, 1, 2, 3, 4, 5, 6, 0xfffffffe}), 9}),
       "06 01 38 00 | 00 00 04 c7 | 00 00 03 c2 | 00 00 00 00 01 00 00 00 | 00 01 00 00 |"
       "ff ff ff ff 01 00 00 00 02 00 00 00 03 00 00 00 04 00 00 00 05 00 00 00 06 00 00 00 "
       "fe ff ff ff | 09 00 00 00"},
      {"HEARTBEAT",
       Submessage::from_body(Heartbeat{kReader, kWriter, {0, 1}, {0, 10}, 2}, kFinalFlag),
       "07 03 1c 00 | 00 00 04 c7 | 00 00 03 c2 | 00 00 00 00 01 00 00 00 |"
       "00 00 00 00 0a 00 00 00 | 02 00 00 00"},
      {"GAP", Submessage::from_body(Gap{kReader, kWriter, {0, 3}, sn_set(5, 2, {0xc0000000})}),
       "08 01 20 00 | 00 00 04 c7 | 00 00 03 c2 | 00 00 00 00 03 00 00 00 |"
       "00 00 00 00 05 00 00 00 | 02 00 00 00 | 00 00 00 c0"},
      {"DATA with a 5-byte payload", Submessage::from_body(data5, kDataFlag),
       "15 05 1c 00 | 00 00 10 00 | 00 00 00 00 | 00 00 01 02 | 00 00 00 00 01 00 00 00 |"
       "00 01 00 03 41 00 00 00"},
      {"DATA with a padded inline parameter",
       Submessage::from_body(data_qos, kInlineQosFlag | kDataFlag),
       "15 07 28 00 | 00 00 10 00 | 00 00 00 00 | 00 00 01 02 | 00 00 00 00 02 00 00 00 |"
       "05 00 08 00 01 02 03 04 05 00 00 00 | 01 00 00 00 | 00 01 00 00"},
      {"DATA_FRAG", Submessage::from_body(frag),
       "16 01 24 00 | 00 00 1c 00 | 00 00 00 00 | 00 00 01 02 | 00 00 00 00 01 00 00 00 |"
       "02 00 00 00 | 01 00 04 00 | 0a 00 00 00 | 05 06 07 08"},
      {"INFO_REPLY with two unicast and one multicast locator",
       Submessage::from_body(reply, kMulticastFlag),
       "0f 03 50 00 | 02 00 00 00 |"
       "01 00 00 00 f2 1c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7f 00 00 01 |"
       "01 00 00 00 f3 1c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 7f 00 00 01 |"
       "01 00 00 00 | 01 00 00 00 e8 1c 00 00 00 00 00 00 00 00 00 00 00 00 00 00 ef ff 00 01"},
      {"INFO_REPLY without multicast",
       Submessage::from_body(InfoReply{{udp({10, 0, 0, 1}, 1)}, {}}),
       "0f 01 1c 00 | 01 00 00 00 |"
       "01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 0a 00 00 01"},
      {"INFO_TS",
       Submessage::from_body(
           InfoTimestamp::at(std::chrono::seconds(0x65000000) + std::chrono::milliseconds(500))),
       "09 01 08 00 | 00 00 00 65 | 00 00 00 80"},
      {"INFO_SRC", Submessage::from_body(InfoSource{{2, 4}, {0x01, 0x0f}, kOwnPrefix}),
       "0c 01 14 00 | 00 00 00 00 | 02 04 01 0f | a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac"},
      {"INFO_DST", Submessage::from_body(InfoDestination{kOwnPrefix}),
       "0e 01 0c 00 | a1 a2 a3 a4 a5 a6 a7 a8 a9 aa ab ac"},
      {"INFO_REPLY_IP4 with multicast",
       Submessage::from_body(InfoReplyIp4{{0x7f000001, 7410}, LocatorUdpV4{0xefff0001, 7400}},
                             kMulticastFlag),
       "0d 03 10 00 | 01 00 00 7f f2 1c 00 00 | 01 00 ff ef e8 1c 00 00"},
      {"NACK_FRAG",
       Submessage::from_body(NackFrag{kReader, kWriter, {0, 4}, {3, 2, {0x40000000}}, 5}),
       "12 01 20 00 | 00 00 04 c7 | 00 00 03 c2 | 00 00 00 00 04 00 00 00 |"
       "03 00 00 00 02 00 00 00 00 00 00 40 | 05 00 00 00"},
      {"HEARTBEAT_FRAG", Submessage::from_body(HeartbeatFrag{kReader, kWriter, {0, 4}, 6, 3}),
       "13 01 18 00 | 00 00 04 c7 | 00 00 03 c2 | 00 00 00 00 04 00 00 00 | 06 00 00 00 |"
       "03 00 00 00"},
      {"PAD", Submessage::from_body(Pad{}), "01 01 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const RtpsMessage message = message_of({c.submessage});
    const Bytes expected = from_hex(std::string(kHeaderHex) + c.body_hex);
    auto written = message.write_to_vec();
    // A failed ASSERT leaves the whole test, not just this round, so the cases after it are not
    // run.
    ASSERT_TRUE(written) << written.error().to_string();
    EXPECT_EQ(*written, expected);
    // The size has to be right before anything is written, because DirectMessage is given it up
    // front.
    EXPECT_EQ(message.wire_size(), expected.size());

    Bytes pooled = {0xee};  // the buffer writer appends
    ASSERT_TRUE(message.write_to_buffer(pooled));
    // Skips the byte that was there before the write. A writer that cleared the buffer first would
    // shift this comparison by one and fail it.
    EXPECT_EQ(Bytes(pooled.begin() + 1, pooled.end()), expected);

    // Parses the bytes from the table, not `written`, so the reader is tested on its own even when
    // the writer's comparison above has failed.
    Parsed parsed(expected);
    ASSERT_TRUE(parsed.message);
    ASSERT_EQ((*parsed.message)->submessages.size(), 1u);
    const Submessage& read = (*parsed.message)->submessages[0];
    EXPECT_EQ(read.header, c.submessage.header);
    if (c.submessage.get_if<DataFrag>() != nullptr) {
      // The record in the table still holds 7 and 99, so comparing against it directly would fail.
      // This copy has the two values that really went out.
      DataFrag as_written = frag;
      as_written.extra_flags = 0;
      as_written.octets_to_inline_qos = 28;
      EXPECT_EQ(*read.get_if<DataFrag>(), as_written);
    } else if (const Data* with_qos = read.get_if<Data>(); with_qos && with_qos->inline_qos) {
      // The reader keeps the padded value and the sentinel it met.
      const auto& parameters = with_qos->inline_qos->parameters;
      // One parameter was written and two come back, because the sentinel counts as a parameter
      // here. The record read is therefore not equal to the one written, and its parts are
      // compared one at a time.
      ASSERT_EQ(parameters.size(), 2u);
      EXPECT_EQ(parameters[0].pid, 0x0005);
      EXPECT_EQ(to_bytes(parameters[0].value.view()), from_hex("01 02 03 04 05 00 00 00"));
      EXPECT_EQ(parameters[1].pid, 0x0001);
      EXPECT_EQ(to_bytes(with_qos->serialized_payload.view()), from_hex("00 01 00 00"));
    } else if (const Data* plain = read.get_if<Data>()) {
      // The payload comes back with the sender's padding.
      EXPECT_EQ(to_bytes(plain->serialized_payload.view()), from_hex("00 01 00 03 41 00 00 00"));
    } else {
      // These bodies have no padding and no field the writer replaces, so they must survive the
      // round trip unchanged.
      EXPECT_EQ(read.body, c.submessage.body);
    }
  }
}

// A whole payload that ends inside a word says in its options how many zeros follow it, so a
// reader can hand back exactly what was written; a fragment never does (its sample size says).
TEST(MessageWriter, AWholePayloadCountsItsPaddingInItsOptions) {
  // The count sits in the low two bits of the fourth payload byte. Five bytes need three zeros, so
  // 00 becomes 03; seven need one, giving 01. The higher bits stay: 04 with three zeros becomes
  // 07. The count is set and not added, so an existing 03 remains 03. With the identifier 00 04
  // the options are left alone, though the zeros still follow.
  const struct {
    const char* what;
    const char* payload;
    const char* on_the_wire;
  } cases[] = {
      {"one byte past a word", "00 01 00 00 41", "00 01 00 03 41 00 00 00"},
      {"three bytes past a word, XCDR2", "00 07 00 00 41 42 43", "00 07 00 01 41 42 43 00"},
      {"whole words", "00 01 00 00 41 42 43 44", "00 01 00 00 41 42 43 44"},
      {"a count already there", "00 01 00 03 41", "00 01 00 03 41 00 00 00"},
      {"an unknown encapsulation", "00 04 00 00 41", "00 04 00 00 41 00 00 00"},
      {"other option bits kept", "00 01 01 04 41", "00 01 01 07 41 00 00 00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Data data;
    data.writer_id = kUserWriter;
    data.writer_sn = {0, 1};
    data.serialized_payload = SharedBytes(from_hex(c.payload));
    Parsed parsed(*message_of({Submessage::from_body(data, kDataFlag)}).write_to_vec());
    ASSERT_TRUE(parsed.message);
    const Data* read = (*parsed.message)->submessages[0].get_if<Data>();
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(to_bytes(read->serialized_payload.view()), from_hex(c.on_the_wire));
  }
  // The same five bytes as the first case, now as the one fragment of a 5-byte sample. Byte 3 has
  // to stay 00: a fragment is a slice of the sample, and in a later slice that position holds
  // ordinary data.
  DataFrag frag = data_frag_of({0, 1}, 1, 1, 5, 5, from_hex("00 01 00 00 41"));
  Parsed parsed(*message_of({Submessage::from_body(frag)}).write_to_vec());
  ASSERT_TRUE(parsed.message);
  const DataFrag* read = (*parsed.message)->submessages[0].get_if<DataFrag>();
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(to_bytes(read->serialized_payload.view()).at(3), 0x00);
}

TEST(MessageWriter, EmptyMessageIsTheHeaderAlone) {
  const RtpsMessage message = message_of({});
  auto written = message.write_to_vec();
  ASSERT_TRUE(written);
  EXPECT_EQ(*written, from_hex(kHeaderHex));
}

TEST(MessageWriter, HeaderLengthGoesOutInTheOrderOfItsFlag) {
  // The system always sets E; a stored header without it still writes its length big-endian.
  Submessage heartbeat = Submessage::from_body(Heartbeat{kReader, kWriter, {0, 1}, {0, 1}, 1});
  // Cleared after from_body, which had set E, so the stored header disagrees with how records are
  // normally made.
  heartbeat.header.flags = 0;
  auto written = message_of({heartbeat}).write_to_vec();
  ASSERT_TRUE(written);
  // Skips the 20-byte RTPS header. What follows is the id, the flags and the length 28, here 00 1c
  // where a header with E would have 1c 00.
  EXPECT_EQ(Bytes(written->begin() + 20, written->begin() + 24), from_hex("07 00 00 1c"));
}

TEST(MessageWriter, SeveralSubmessagesLeaveTheInlineRecord) {
  RtpsMessage message = message_of({});
  // firstSN stays 1 while lastSN runs from 1 to 6, so the reader accepts each heartbeat. The
  // differing lastSN and count would show a lost or swapped submessage.
  for (std::uint32_t i = 0; i < 6; ++i) {
    message.submessages.push_back(
        Submessage::from_body(Heartbeat{kReader, kWriter, {0, 1}, {0, i + 1}, i}));
  }
  auto written = message.write_to_vec();
  ASSERT_TRUE(written);
  // A heartbeat takes 4 header bytes and 28 body bytes, so the whole is 20 + 192 = 212.
  EXPECT_EQ(written->size(), 20u + 6 * 32);
  Parsed parsed(*written);
  ASSERT_TRUE(parsed.message);
  EXPECT_EQ(**parsed.message, message);
}

TEST(MessageWriter, ValueTooLongForItsLengthFieldFailsTheWrite) {
  Data data;
  data.writer_sn = {0, 1};
  // 0x10000 bytes are one more than a 16-bit length can state. The size is already a multiple of
  // four, so padding plays no part.
  data.inline_qos = inline_qos({{0x0005, Bytes(0x10000, 1)}});
  RtpsMessage message = message_of({Submessage::from_body(data, kInlineQosFlag)});
  auto written = message.write_to_vec();
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code(), RtpsErrorCode::SerializationError);
  Bytes pooled = {1, 2};
  EXPECT_FALSE(message.write_to_buffer(pooled));
  // A failed write must put the buffer back as it was, not leave half a message behind the
  // caller's own bytes.
  EXPECT_EQ(pooled, (Bytes{1, 2}));
}

// The road that writes a message without building its record puts the same bytes, and fails
// the same way, leaving its buffer empty.
TEST(MessageWriter, DirectMessageMatchesTheRecordWriter) {
  Data data;
  data.writer_id = kUserWriter;
  data.writer_sn = {0, 3};
  data.inline_qos = inline_qos({{0x0070, Bytes(16, 7)}});
  // Six bytes need two zeros, so both roads have to pad the payload and set the count 2 in its
  // options in the same way.
  data.serialized_payload = SharedBytes(from_hex("00 01 00 00 41 42"));
  const InfoTimestamp now = InfoTimestamp::at(std::chrono::seconds(0x65000000));
  const Heartbeat heartbeat{kReader, kUserWriter, {0, 1}, {0, 3}, 4};
  const RtpsMessage message =
      message_of({Submessage::from_body(InfoDestination{kOwnPrefix}), Submessage::from_body(now),
                  Submessage::from_body(data, kInlineQosFlag | kDataFlag),
                  Submessage::from_body(heartbeat, kFinalFlag)});
  auto expected = message.write_to_vec();
  ASSERT_TRUE(expected);

  Bytes out(300, 0xee);  // longer than the message: what it held goes
  // The size and the sender are fixed here, before any submessage is known. The add calls then put
  // the submessages down in order, and finish tells whether it all worked.
  DirectMessage direct(out, message.wire_size(), kSenderPrefix);
  // Structs, flags and order must match those of `message` above, or the byte comparison fails.
  direct.add(InfoDestination{kOwnPrefix});
  direct.add(now);
  direct.add(data, kInlineQosFlag | kDataFlag);
  direct.add(heartbeat, kFinalFlag);
  ASSERT_TRUE(direct.finish());
  EXPECT_EQ(out, *expected);

  data.inline_qos = inline_qos({{0x0005, Bytes(0x10000, 1)}});
  // The size is the RTPS header, the 4-byte submessage header and the body. The oversized value
  // makes the write fail, and the test looks for that error in finish, not in add.
  DirectMessage too_long(out, kRtpsHeaderSize + 4 + data.wire_size(), kSenderPrefix);
  too_long.add(data, kInlineQosFlag);
  auto failed = too_long.finish();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code(), RtpsErrorCode::SerializationError);
  // `out` held the good message until now. Unlike write_to_buffer, which keeps the caller's
  // earlier bytes, this road gives back nothing.
  EXPECT_TRUE(out.empty());
}

TEST(MessageWriterDeathTest, ForeignSubmessageIdIsFatal) {
  Submessage foreign = Submessage::from_body(Pad{});
  // The body is still a Pad, so the changed id in the header is what the writer stops at.
  foreign.header.submessage_id = 0x80;
  const RtpsMessage message = message_of({foreign});
  // EXPECT_DEATH runs the write in a child process and matches the text against its stderr, so the
  // abort does not end the test run.
  EXPECT_DEATH((void)message.write_to_vec(), "not yet implemented");
}

}  // namespace
}  // namespace zorvane::rtps::messages
