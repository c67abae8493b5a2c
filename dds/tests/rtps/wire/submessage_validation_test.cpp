/*
 * Checks which submessage bodies the readers accept and with which error they turn down the rest.
 * Small builder functions lay out little-endian bodies field by field, including ones that break a
 * rule; a table of Case entries pairs each body with its expected outcome, and check passes it
 * through refusal to the reader for its id. Many cases sit right at a limit, with the last
 * accepted value next to the first refused one. Others break two rules at once or cut the body
 * short, which pins down the order in which a reader checks. Tests that need the decoded record
 * call read_from directly.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "rtps/messages/submessage.hpp"
#include "rtps/wire/wire_test_util.hpp"

namespace zorvane::rtps::messages {
namespace {

using namespace submessages;
using namespace test_support;
using serialize::SharedBytes;

// Reads `body` with the reader of `id`; the error, or none when the body is accepted.
std::optional<RtpsError> refusal(std::uint8_t id, std::uint8_t flags, const Bytes& body) {
  // E is forced on because the body builders in this file write little-endian; without it the
  // readers would take the numbers in the wrong byte order.
  const SubmessageHeader header{id, static_cast<std::uint8_t>(flags | kEndiannessFlag),
                                static_cast<std::uint16_t>(body.size())};
  const SharedBytes shared(body);
  // Each reader returns a result of its own type, so a generic lambda reduces them all to an
  // optional error.
  auto error_of = [](auto result) -> std::optional<RtpsError> {
    if (result) return std::nullopt;
    return result.error();
  };
  switch (id) {
    case ACKNACK:
      return error_of(AckNack::read_from(header, shared.view()));
    case HEARTBEAT:
      return error_of(Heartbeat::read_from(header, shared.view()));
    case GAP:
      return error_of(Gap::read_from(header, shared.view()));
    case NACK_FRAG:
      return error_of(NackFrag::read_from(header, shared.view()));
    case HEARTBEAT_FRAG:
      return error_of(HeartbeatFrag::read_from(header, shared.view()));
    case DATA:
      return error_of(Data::read_from(header, shared));
    case DATA_FRAG:
      return error_of(DataFrag::read_from(header, shared));
    case INFO_TS:
      return error_of(InfoTimestamp::read_from(header, shared.view()));
    case INFO_SRC:
      return error_of(InfoSource::read_from(header, shared.view()));
    case INFO_DST:
      return error_of(InfoDestination::read_from(header, shared.view()));
    case INFO_REPLY:
      return error_of(InfoReply::read_from(header, shared.view()));
    case INFO_REPLY_IP4:
      return error_of(InfoReplyIp4::read_from(header, shared.view()));
  }
  // An id without a reader counts as an error, so a mistyped id in a table cannot pass for an
  // accepted body.
  return RtpsError(RtpsErrorCode::Unknown, "no reader");
}

// num_bits and words are independent, so a set can claim more bits than its words hold. The
// closing 1 is the count field.
Bytes acknack(std::int32_t high, std::uint32_t low, std::uint32_t num_bits,
              std::initializer_list<std::uint32_t> words) {
  BodyBuilder b(true);
  b.entity(kReader).entity(kWriter).sn(high, low).u32(num_bits);
  for (auto w : words) b.u32(w);
  return b.u32(1).bytes();
}

// Both sequence numbers are given in halves, because the negative ones under test need the high
// word: -1 there is all ones. The closing 1 is the count.
Bytes heartbeat(std::int32_t first_high, std::uint32_t first_low, std::int32_t last_high,
                std::uint32_t last_low) {
  return BodyBuilder(true)
      .entity(kReader)
      .entity(kWriter)
      .sn(first_high, first_low)
      .sn(last_high, last_low)
      .u32(1)
      .bytes();
}

Bytes gap(std::uint32_t start, std::uint32_t base, std::uint32_t num_bits) {
  BodyBuilder b(true);
  b.entity(kReader).entity(kWriter).sn(0, start).sn(0, base).u32(num_bits);
  // One zero word for every 32 bits begun, at most eight. No bits give no words; 257 bits would
  // need nine but get eight, the most a 256-bit set can have.
  for (std::uint32_t w = 0; w < std::min(8u, (num_bits + 31) / 32); ++w) b.u32(0);
  return b.bytes();
}

// Writes one bitmap word whatever num_bits says, so the layout is right for 1 to 32 bits. The last
// two fields are that word and the count.
Bytes nack_frag(std::uint32_t sn, std::uint32_t base, std::uint32_t num_bits) {
  return BodyBuilder(true)
      .entity(kReader)
      .entity(kWriter)
      .sn(0, sn)
      .u32(base)
      .u32(num_bits)
      .u32(0)
      .u32(1)
      .bytes();
}

Bytes heartbeat_frag(std::int32_t high, std::uint32_t low, std::uint32_t last) {
  return BodyBuilder(true).entity(kReader).entity(kWriter).sn(high, low).u32(last).u32(1).bytes();
}

// DATA with an optional 4-byte status info and a 4-byte payload.
Bytes data(std::int32_t high, std::uint32_t low, std::optional<std::uint32_t> status = {}) {
  BodyBuilder b(true);
  // The 16 counts from just after its own field to the end of the fixed part: 4 + 4 + 8 bytes. The
  // fixed part is thus 20 bytes long, and inline QoS or payload follows.
  b.u16(0).u16(16).entity(kReader).entity(kUserWriter).sn(high, low);
  // A caller passing a status must also set Q, or these bytes would be read as payload. The value
  // is written most significant byte first although the rest is little-endian, so status 1 becomes
  // 00 00 00 01. The sentinel after it ends the list.
  if (status) {
    b.u16(0x0071).u16(4).raw({std::uint8_t(*status >> 24), std::uint8_t(*status >> 16),
                              std::uint8_t(*status >> 8), std::uint8_t(*status)});
    b.u16(0x0001).u16(0);
  }
  return b.raw({0, 1, 0, 0}).bytes();
}

Bytes data_frag(std::uint32_t start, std::uint16_t count, std::uint16_t size, std::uint32_t sample,
                std::size_t bytes, std::uint16_t octets_to_inline_qos = 28) {
  BodyBuilder b(true);
  // The default of 28 covers the fixed fields after this one: 4+4+8 for the ids and the sequence
  // number, then 4+2+2+4 for the fragment numbers. Together with the first 4 bytes that makes 32
  // before the payload.
  b.u16(0).u16(octets_to_inline_qos).entity(kReader).entity(kUserWriter).sn(0, 1);
  b.u32(start).u16(count).u16(size).u32(sample);
  // `bytes` is separate from count and size, so a body can hold more or less than it claims.
  b.raw(Bytes(bytes, 0x5a));
  return b.bytes();
}

// Short names for the tables below. E is missing on purpose, as refusal adds it to each case.
constexpr std::uint8_t Q = kInlineQosFlag;
constexpr std::uint8_t D = kDataFlag;
constexpr std::uint8_t K = kKeyFlag;
// The three kinds of refusal: a value in the body breaks a rule, the flags do not fit together or
// with the body, or the body ends before a fixed field.
constexpr auto kBody = RtpsErrorCode::InvalidSubmessageBody;
constexpr auto kHeader = RtpsErrorCode::InvalidSubmessageHeader;
constexpr auto kIo = RtpsErrorCode::Io;

struct Case {
  const char* what;
  std::uint8_t id;
  std::uint8_t flags;
  Bytes body;
  std::optional<RtpsErrorCode> code;  // none: accepted
  // When null, check compares the code alone.
  const char* text = nullptr;
};

void check(const Case& c) {
  SCOPED_TRACE(c.what);
  const auto error = refusal(c.id, c.flags, c.body);
  if (!c.code) {
    EXPECT_FALSE(error) << error->to_string();
    return;
  }
  // A failure here returns from check, not from the calling test, so the remaining cases in a
  // table still run.
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code(), *c.code) << error->to_string();
  if (c.text) {
    EXPECT_EQ(error->message(), c.text);
  }
}

TEST(SubmessageValidation, SequenceNumbersAndSets) {
  const char* kSnState = "Invalid sequence number set for reader SN state";
  // An ACKNACK may carry the set 0/0 without bits, while a GAP with base 0 is refused even without
  // bits. A heartbeat with first 5 and last 4 says that nothing is available and passes; last 3 is
  // too low. Two cases fix the order of checks: the ACKNACK with a negative base also lacks its
  // count, and the GAP with start 0 lacks its set, yet both must report the bad value and not the
  // missing bytes.
  const Case cases[] = {
      {"ACKNACK all-zero set", ACKNACK, 0, acknack(0, 0, 0, {}), {}},
      {"ACKNACK base 0 with a bit", ACKNACK, 0, acknack(0, 0, 1, {0x80000000}), kBody, kSnState},
      {"ACKNACK 257 bits", ACKNACK, 0, acknack(0, 1, 257, {0, 0, 0, 0, 0, 0, 0, 0}), kBody,
       kSnState},
      {"ACKNACK set checked before the count", ACKNACK, 0,
       BodyBuilder(true).entity(kReader).entity(kWriter).sn(-1, 0).u32(0).bytes(), kBody, kSnState},
      {"ACKNACK without count", ACKNACK, 0,
       BodyBuilder(true).entity(kReader).entity(kWriter).sn(0, 1).u32(0).bytes(), kIo},
      {"HEARTBEAT first 0", HEARTBEAT, 0, heartbeat(0, 0, 0, 3), kBody,
       "firstSN value is zero or negative"},
      {"HEARTBEAT first unknown", HEARTBEAT, 0, heartbeat(-1, 0, 0, 3), kBody,
       "firstSN value is zero or negative"},
      {"HEARTBEAT nothing available", HEARTBEAT, 0, heartbeat(0, 5, 0, 4), {}},
      {"HEARTBEAT last below first - 1", HEARTBEAT, 0, heartbeat(0, 5, 0, 3), kBody,
       "lastSN value is negative or below firstSN - 1"},
      {"HEARTBEAT negative last", HEARTBEAT, 0, heartbeat(0, 1, -1, 0), kBody,
       "lastSN value is negative or below firstSN - 1"},
      {"HEARTBEAT 27 bytes", HEARTBEAT, 0, Bytes(27, 0), kIo},
      {"GAP start 0", GAP, 0, gap(0, 1, 0), kBody, "Gap start value should be strictly positive"},
      {"GAP start checked before the set", GAP, 0,
       BodyBuilder(true).entity(kReader).entity(kWriter).sn(0, 0).bytes(), kBody,
       "Gap start value should be strictly positive"},
      {"GAP 257 bits", GAP, 0, gap(1, 3, 257), kBody, "Invalid sequence number set for gap list"},
      {"GAP list base 0", GAP, 0, gap(1, 0, 0), kBody, "Invalid sequence number set for gap list"},
      {"GAP smallest", GAP, 0, gap(1, 2, 0), {}},
      {"NACK_FRAG sn 0", NACK_FRAG, 0, nack_frag(0, 1, 1), kBody,
       "writerSN value should be strictly positive"},
      {"NACK_FRAG base 0", NACK_FRAG, 0, nack_frag(1, 0, 1), kBody, "Invalid fragment number set"},
      {"NACK_FRAG fine", NACK_FRAG, 0, nack_frag(1, 1, 1), {}},
      {"HEARTBEAT_FRAG sn 0", HEARTBEAT_FRAG, 0, heartbeat_frag(0, 0, 1), kBody,
       "writerSN value is zero or negative"},
      {"HEARTBEAT_FRAG last fragment 0", HEARTBEAT_FRAG, 0, heartbeat_frag(0, 1, 0), kBody,
       "Last fragment number is zero"},
  };
  for (const auto& c : cases) check(c);
}

TEST(SubmessageValidation, DataFlagsAndStatusInfo) {
  const char* kUnknownSn =
      "writerSN value should be strictly positive or not SEQUENCENUMBER_UNKNOWN";
  // The first case has an empty body, so its header error shows the flags are checked before any
  // read. K needs a status with a bit set: 1 and 4 pass, while 0 or no inline QoS is refused. D
  // goes with each of the statuses tried, 1 to 4. In the last case the parameter takes 4 + 4 bytes
  // and no sentinel follows, so byte 8 is counted from the start of the inline QoS, not of the
  // body.
  const Case cases[] = {
      {"D and K before anything is read",
       DATA,
       D | K,
       {},
       kHeader,
       "DataFlag and KeyFlag cannot be set together"},
      {"sn 0", DATA, D, data(0, 0), kBody, kUnknownSn},
      {"SEQUENCENUMBER_UNKNOWN", DATA, D, data(-1, 0), kBody, kUnknownSn},
      {"19 bytes", DATA, D, Bytes(19, 0), kIo},
      {"K with disposed status", DATA, Q | K, data(0, 1, 1), {}},
      {"K with filtered status", DATA, Q | K, data(0, 1, 4), {}},
      {"K without inline QoS", DATA, K, data(0, 1), kHeader,
       "KeyFlag set without dispose/unregister/filtered StatusInfo"},
      {"K with status 0", DATA, Q | K, data(0, 1, 0), kHeader,
       "KeyFlag set without dispose/unregister/filtered StatusInfo"},
      {"D with unregistered status", DATA, Q | D, data(0, 1, 2), {}},
      {"D with disposed status", DATA, Q | D, data(0, 1, 1), {}},
      {"D with disposed and unregistered status", DATA, Q | D, data(0, 1, 3), {}},
      {"D with filtered status", DATA, Q | D, data(0, 1, 4), {}},
      {"inline QoS without sentinel", DATA, Q | D,
       BodyBuilder(true)
           .u16(0)
           .u16(16)
           .entity(kReader)
           .entity(kUserWriter)
           .sn(0, 1)
           .u16(0x0070)
           .u16(4)
           .raw({1, 2, 3, 4})
           .bytes(),
       kBody, "Inline QoS is cut short at byte 8"},
  };
  for (const auto& c : cases) check(c);
}

TEST(SubmessageValidation, DataPayloadPosition) {
  auto read = [](std::uint8_t flags, const Bytes& body) {
    // The header gives length 0 whatever the body holds, so the payload expected at the end of
    // this test must be found from the body's own size.
    return Data::read_from({DATA, static_cast<std::uint8_t>(flags | 1), 0}, SharedBytes(body));
  };
  // Exactly 20 bytes with Q and D: no inline QoS, empty payload.
  const Bytes full = data(0, 1);
  // Cuts off the 4-byte payload that data() adds, leaving the fixed part. Q is set, yet with no
  // bytes left this counts as having no inline QoS and is not an error.
  auto bare = read(Q | D, Bytes(full.begin(), full.begin() + 20));
  ASSERT_TRUE(bare);
  EXPECT_FALSE(bare->inline_qos);
  EXPECT_TRUE(bare->serialized_payload.empty());
  // Neither D nor K: no payload even with bytes left.
  auto no_payload = read(0, data(0, 1));
  ASSERT_TRUE(no_payload);
  EXPECT_TRUE(no_payload->serialized_payload.empty());
  // octets_to_inline_qos past the end with D: empty payload.
  Bytes far = data(0, 1);
  // Changes the low byte of octets_to_inline_qos from 16 to 255, which points to byte 4 + 255 =
  // 259 of a 24-byte body.
  far[2] = 0xff;
  auto beyond = read(D, far);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->serialized_payload.empty());
  // octets_to_inline_qos skips extra header bytes a newer sender may put there.
  Bytes longer = BodyBuilder(true)
                     .u16(0)
                     .u16(20)
                     .entity(kReader)
                     .entity(kUserWriter)
                     .sn(0, 1)
                     .u32(0xeeeeeeee)
                     .raw({0, 1, 0, 0})
                     .bytes();
  // 20 is the usual 16 plus the four extra bytes, so the payload starts at byte 4 + 20 = 24. A
  // reader with a fixed offset would return the ee bytes.
  auto skipped = read(D, longer);
  ASSERT_TRUE(skipped);
  EXPECT_EQ(to_bytes(skipped->serialized_payload.view()), from_hex("00 01 00 00"));
}

TEST(SubmessageValidation, DataFragNumberingAndLimits) {
  const auto kMaxSample = kMaxFragmentedSampleSize;
  // A 1000-byte sample in fragments of 400 has three, the last of 200 bytes; up to three bytes
  // more are accepted, a fourth is not. Start 4 lies past the end, and 0xffffffff times 0xffff
  // would wrap in 32 bits, so it must still be refused. The limits are tried one at a time: 2^20 +
  // 1 fragments of one byte stay far below the largest sample, and the sample one byte too large
  // uses fragments of 64 to keep the count low.
  const Case cases[] = {
      {"200 of 200 expected bytes", DATA_FRAG, 0, data_frag(3, 1, 400, 1000, 200), {}},
      {"203 bytes: padding tolerated", DATA_FRAG, 0, data_frag(3, 1, 400, 1000, 203), {}},
      {"204 bytes", DATA_FRAG, 0, data_frag(3, 1, 400, 1000, 204), kBody,
       "Serialized data size exceeds the expected size based on fragments_in_submessage and "
       "fragment_size"},
      {"no fragment bytes", DATA_FRAG, 0, data_frag(3, 1, 400, 1000, 0), kBody,
       "Serialized data size is too small to reach the last claimed fragment"},
      {"two claimed, one there", DATA_FRAG, 0, data_frag(1, 2, 400, 1000, 400), kBody,
       "Serialized data size is too small to reach the last claimed fragment"},
      {"fragment number 0", DATA_FRAG, 0, data_frag(0, 1, 400, 1000, 400), kBody,
       "Invalid DATA_FRAG fragment numbering or size"},
      {"no fragments", DATA_FRAG, 0, data_frag(1, 0, 400, 1000, 400), kBody,
       "Invalid DATA_FRAG fragment numbering or size"},
      {"fragment size 0", DATA_FRAG, 0, data_frag(1, 1, 0, 1000, 400), kBody,
       "Invalid DATA_FRAG fragment numbering or size"},
      {"fragment larger than the sample", DATA_FRAG, 0, data_frag(1, 1, 400, 300, 300), kBody,
       "Fragment size exceeds sample size"},
      {"starting number past the sample", DATA_FRAG, 0, data_frag(4, 1, 400, 1000, 200), kBody,
       "FragmentStartingNum exceeds sample_size"},
      {"starting number far past, no overflow", DATA_FRAG, 0,
       data_frag(0xffffffff, 1, 0xffff, 1000000, 1), kBody,
       "FragmentStartingNum exceeds sample_size"},
      {"32 MiB sample", DATA_FRAG, 0, data_frag(1, 1, 32, kMaxSample, 32), {}},
      {"32 MiB + 1", DATA_FRAG, 0, data_frag(1, 1, 64, kMaxSample + 1, 64), kBody,
       "Sample size exceeds the maximum allowed for a fragmented sample"},
      {"1,048,576 fragments", DATA_FRAG, 0, data_frag(1, 1, 1, 1u << 20, 1), {}},
      {"1,048,577 fragments", DATA_FRAG, 0, data_frag(1, 1, 1, (1u << 20) + 1, 1), kBody,
       "Total fragment count exceeds the maximum allowed for a single sample"},
      {"inline QoS pointer past the end", DATA_FRAG, 0, data_frag(1, 1, 400, 1000, 8, 200), kBody,
       "Serialized data size is too small to reach the last claimed fragment"},
      {"31 bytes", DATA_FRAG, 0, Bytes(31, 0), kIo},
  };
  for (const auto& c : cases) check(c);

  // Accepted bytes are cut to the claimed fragments.
  auto frag = DataFrag::read_from({DATA_FRAG, 1, 0}, SharedBytes(data_frag(3, 1, 400, 1000, 203)));
  ASSERT_TRUE(frag);
  // Fragment 3 covers bytes 800 to 999 of the sample, so 200 remain and the three extra bytes are
  // dropped.
  EXPECT_EQ(frag->serialized_payload.size(), 200u);
}

TEST(SubmessageValidation, InfoBodies) {
  // Most bodies are one byte short of their fixed size: 8 for INFO_TS, 20 for INFO_SRC, 12 for
  // INFO_DST. With M, INFO_REPLY_IP4 needs two 8-byte locators and gets one. The count 0xffffffff
  // comes with 24 bytes, enough for a single locator, so the reader must run out of body instead
  // of believing the count.
  const Case cases[] = {
      {"INFO_TS with I and no body", INFO_TS, kInvalidateFlag, {}, {}},
      {"INFO_TS 7 bytes", INFO_TS, 0, Bytes(7, 0), kIo},
      {"INFO_SRC 19 bytes", INFO_SRC, 0, Bytes(19, 0), kIo},
      {"INFO_DST 11 bytes", INFO_DST, 0, Bytes(11, 0), kIo},
      {"INFO_REPLY_IP4 with M, 8 bytes", INFO_REPLY_IP4, kMulticastFlag, Bytes(8, 0), kIo},
      {"INFO_REPLY count past the body", INFO_REPLY, 0,
       BodyBuilder(true).u32(0xffffffff).raw(Bytes(24, 0)).bytes(), kIo},
      {"INFO_REPLY missing multicast list", INFO_REPLY, kMulticastFlag,
       BodyBuilder(true).u32(0).bytes(), kIo},
  };
  for (const auto& c : cases) check(c);
  auto invalidated = InfoTimestamp::read_from({INFO_TS, 1 | kInvalidateFlag, 0}, {});
  ASSERT_TRUE(invalidated);
  EXPECT_FALSE(invalidated->timestamp);
}

TEST(SubmessageValidation, ReadersRefuseForeignIds) {
  const SubmessageHeader foreign{0x80, 1, 0};
  // 40 bytes are more than the fixed part of each of the three readers (28, 20 and 32), so the
  // refusal comes from the id and not from a short body.
  const SharedBytes body(Bytes(40, 1));
  EXPECT_EQ(Heartbeat::read_from(foreign, body.view()).error().code(),
            RtpsErrorCode::UnsupportedSubmessageType);
  // HEARTBEAT is an id with a reader of its own, but this reader must still turn it down.
  EXPECT_EQ(Data::read_from({HEARTBEAT, 1, 0}, body).error().message(),
            "Unsupported RTPS submessage type");
  EXPECT_EQ(DataFrag::read_from({HEARTBEAT, 1, 0}, body).error().code(),
            RtpsErrorCode::UnsupportedSubmessageType);
}

}  // namespace
}  // namespace zorvane::rtps::messages
