// The liveliness message: its payload on the wire, its XCDR forms, its type support and its
// filterable fields.

#include "builtin/topic/participant_message_data.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "builtin/topic/participant_builtin_topic_data.hpp"
#include "builtin/topic/participant_message_data_type_support.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::builtin::topic {
namespace {

using infrastructure::AnyValueRef;
using infrastructure::DdsError;
using xtypes::RepresentationRequest;
using Bytes = std::vector<std::uint8_t>;

// Twelve different octets, so a prefix that is shifted or has octets swapped shows up in a
// comparison.
const types::GuidPrefix kPrefix{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}};

// Joins the parts as they stand and adds no alignment, so a test has to spell out each padding
// octet itself.
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Objects at namespace scope in one file are initialised from top to bottom. This one needs
// kPrefix above it, and the body constants further down need this one, so the order must stay.
const Bytes kPrefixBytes(kPrefix.begin(), kPrefix.end());

ParticipantMessageData message(ParticipantMessageDataKind kind, Bytes data = {}) {
  return {kPrefix, kind, std::move(data)};
}

Bytes to_vector(const serialize::SharedBytes& bytes) { return Bytes(bytes.begin(), bytes.end()); }

// --- The liveliness payload -------------------------------------------------------------

TEST(ParticipantMessageDataWire, EncodesGoldenBytes) {
  struct Case {
    const char* name;
    ParticipantMessageData value;
    Bytes expected;
  };
  // Each payload is a 4-octet header, the 12-octet prefix, the 4-octet kind and a 4-octet length,
  // 24 in all, then the data filled up to a multiple of 4. Five data octets take eight, giving 32,
  // but the length field still says 5.
  const Case cases[] = {
      {"automatic, empty data", message(kAutomaticLivelinessUpdate),
       concat({{0x00, 0x01, 0x00, 0x00}, kPrefixBytes, {0, 0, 0, 1}, {0, 0, 0, 0}})},
      {"manual, empty data", message(kManualLivelinessUpdate),
       concat({{0x00, 0x01, 0x00, 0x00}, kPrefixBytes, {0, 0, 0, 2}, {0, 0, 0, 0}})},
      {"five data octets padded with three zeros",
       message(kManualLivelinessUpdate, {0xa1, 0xa2, 0xa3, 0xa4, 0xa5}),
       concat({{0x00, 0x01, 0x00, 0x00},
               kPrefixBytes,
               {0, 0, 0, 2},
               {5, 0, 0, 0},
               {0xa1, 0xa2, 0xa3, 0xa4, 0xa5, 0, 0, 0}})},
      {"four data octets need no padding", message(kAutomaticLivelinessUpdate, {9, 8, 7, 6}),
       concat({{0x00, 0x01, 0x00, 0x00}, kPrefixBytes, {0, 0, 0, 1}, {4, 0, 0, 0}, {9, 8, 7, 6}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes bytes = to_vector(c.value.to_bytes());
    EXPECT_EQ(bytes, c.expected);
    auto back = ParticipantMessageData::from_bytes(bytes);
    ASSERT_TRUE(back) << back.error().text();
    // Equality covers the data as well, so the padding zeros must not come back as data octets:
    // reading stops at the stored length.
    EXPECT_EQ(*back, c.value);
  }
}

TEST(ParticipantMessageDataWire, BigEndianLengthAndTrailingOctetsIgnored) {
  // CDR big-endian: the length is 00 00 00 03; the kind travels as stored in both orders.
  const Bytes big = concat({{0x00, 0x00, 0x00, 0x00},
                            kPrefixBytes,
                            {0, 0, 0, 2},
                            {0, 0, 0, 3},
                            {0x11, 0x22, 0x33},
                            {0xee, 0xee, 0xee, 0xee, 0xee}});
  // The zero id selects big-endian. Read in the other order the length 00 00 00 03 would be
  // 50331648 and the input would be refused.
  auto r = ParticipantMessageData::from_bytes(big);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->participant_guid_prefix, kPrefix);
  EXPECT_EQ(r->kind, kManualLivelinessUpdate);
  EXPECT_EQ(r->data, (Bytes{0x11, 0x22, 0x33}));
  // The options octets are ignored.
  const Bytes little = concat({{0x00, 0x01, 0xab, 0xcd}, kPrefixBytes, {0, 0, 0, 2}, {0, 0, 0, 0}});
  auto l = ParticipantMessageData::from_bytes(little);
  ASSERT_TRUE(l) << l.error().text();
  EXPECT_EQ(l->kind, kManualLivelinessUpdate);
  EXPECT_TRUE(l->data.empty());
}

TEST(ParticipantMessageDataWire, RefusesWithExactTexts) {
  // With no data the payload is exactly the 24-octet minimum, so dropping its last octet gives 23,
  // the largest input that is still too short.
  const Bytes valid = to_vector(message(kAutomaticLivelinessUpdate).to_bytes());
  Bytes short_input(valid.begin(), valid.end() - 1);
  Bytes other_id = valid;
  // The encapsulation id stands high octet first in octets 0 and 1, whatever the byte order of the
  // payload. 0x0007 is an XCDR2 id: the type support tested below takes it, this reader does not.
  other_id[1] = 0x07;
  // Length 8, 4 octets behind the header.
  Bytes long_length = concat({valid, {0xaa, 0xbb, 0xcc, 0xdd}});
  // Octet 20 is the low octet of the little-endian length, behind the header (4), prefix (12) and
  // kind (4).
  long_length[20] = 8;
  // A length near 2^32 is refused before anything is reserved.
  Bytes huge_length = valid;
  huge_length[20] = huge_length[21] = huge_length[22] = huge_length[23] = 0xff;
  struct Case {
    Bytes input;
    std::string text;
  };
  const Case cases[] = {
      {short_input, "ParticipantMessageData requires at least 24 bytes, got 23"},
      {{}, "ParticipantMessageData requires at least 24 bytes, got 0"},
      {other_id, "ParticipantMessageData: invalid encapsulation kind 0x0007"},
      {long_length, "ParticipantMessageData: data field requires 8 bytes, but only 4 available"},
      {huge_length,
       "ParticipantMessageData: data field requires 4294967295 bytes, but only 0 available"},
  };
  for (const Case& c : cases) {
    auto r = ParticipantMessageData::from_bytes(c.input);
    ASSERT_FALSE(r) << c.text;
    // All refusals share one error kind, so only the text tells a caller what was wrong.
    EXPECT_EQ(r.error().kind(), serialize::SerializeError::Kind::DeserializationError);
    EXPECT_EQ(r.error().text(), c.text);
  }
}

// --- Type support: encoding -------------------------------------------------------------

class ParticipantMessageDataSupport : public ::testing::Test {
 protected:
  ParticipantMessageDataTypeSupport support;
  // Five data octets end the body off a 4-octet boundary (12 + 4 + 4 + 5 = 25), which makes it
  // visible whether an encoder adds final padding.
  const ParticipantMessageData sample = message(kManualLivelinessUpdate, {1, 2, 3, 4, 5});

  // A null request leaves the choice of representation to the type support. On failure the error
  // is recorded and an empty vector returned, so the calling test goes on and its own comparison
  // fails too.
  Bytes serialize(const RepresentationRequest* request) {
    auto bytes = support.serialize(AnyValueRef(sample), request);
    EXPECT_TRUE(bytes) << bytes.error().to_string();
    return bytes ? to_vector(*bytes) : Bytes{};
  }
  // Returns the word "decoded" on success, so an expected error text that does not come fails with
  // a readable value instead of reading an error that is not there.
  std::string deserialize_error(const Bytes& input,
                                const RepresentationRequest* request = nullptr) {
    auto r = support.deserialize(input, request);
    if (r) return "decoded";
    return r.error().message();
  }
  // Reads the typed value out of the decoded sample. After an error or a value of another type it
  // records the failure and returns a default record, so a caller never reads through a null
  // pointer.
  ParticipantMessageData deserialize(const Bytes& input,
                                     const RepresentationRequest* request = nullptr) {
    auto r = support.deserialize(input, request);
    EXPECT_TRUE(r) << r.error().to_string();
    if (!r) return {};
    const auto* value = r->get<ParticipantMessageData>();
    EXPECT_NE(value, nullptr);
    return value ? *value : ParticipantMessageData{};
  }
};

// The members of `sample` with little-endian count and no header. The count starts at offset 16,
// already a multiple of 4, so there is no padding between the members.
const Bytes kXcdr1Body = concat({kPrefixBytes, {0, 0, 0, 2}, {5, 0, 0, 0}, {1, 2, 3, 4, 5}});
// DHEADER 20 + 5, then the same members.
const Bytes kXcdr2Body = concat({{25, 0, 0, 0}, kXcdr1Body});

TEST_F(ParticipantMessageDataSupport, SerializeDispatchesByRequest) {
  struct Case {
    const char* name;
    std::optional<RepresentationRequest> request;
    Bytes expected;
  };
  // In these rows a first number of 2 selects XCDR1, and 0 or 1 selects XCDR2. For XCDR2 the
  // second number sets the id: 0 gives 0x07, 1 gives 0x09, 2 gives 0x0b, and the unknown 9 is
  // treated like 2.
  const Case cases[] = {
      // The liveliness payload without its final padding: 29 octets.
      {"no request", std::nullopt, concat({{0x00, 0x01, 0x00, 0x00}, kXcdr1Body})},
      {"XCDR1", RepresentationRequest{2, 1}, concat({{0x00, 0x01, 0x00, 0x00}, kXcdr1Body})},
      // The DHEADER is written even for a final header.
      {"XCDR2 final", RepresentationRequest{0, 0}, concat({{0x00, 0x07, 0x00, 0x00}, kXcdr2Body})},
      {"XCDR2 appendable", RepresentationRequest{1, 1},
       concat({{0x00, 0x09, 0x00, 0x00}, kXcdr2Body})},
      {"XCDR2 mutable", RepresentationRequest{1, 2},
       concat({{0x00, 0x0b, 0x00, 0x00}, kXcdr2Body})},
      {"XCDR2, unknown extensibility", RepresentationRequest{0, 9},
       concat({{0x00, 0x0b, 0x00, 0x00}, kXcdr2Body})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Points into the table row, which outlives both calls below; a row without a request gives
    // null.
    const RepresentationRequest* request = c.request ? &*c.request : nullptr;
    const Bytes bytes = serialize(request);
    EXPECT_EQ(bytes, c.expected);
    // Read back both by the encapsulation id alone and with the same request.
    EXPECT_EQ(deserialize(bytes), sample);
    EXPECT_EQ(deserialize(bytes, request), sample);
  }
  // Four header and 25 body octets. ParticipantMessageData::to_bytes() would pad the same message
  // to 32, so the two encoders differ in length for data that does not end on a multiple of 4.
  EXPECT_EQ(serialize(nullptr).size(), 29u);
}

TEST_F(ParticipantMessageDataSupport, SerializeOtherSamples) {
  // A discovery record is written as its parameter list, whatever the request.
  ParticipantBuiltinTopicData participant;
  participant.user_data.value = {0xaa};
  // Asks for XCDR2 on purpose: had the request been followed, the octets would differ from the
  // parameter list.
  const RepresentationRequest xcdr2{1, 2};
  auto list = support.serialize(AnyValueRef(participant), &xcdr2);
  ASSERT_TRUE(list) << list.error().to_string();
  EXPECT_EQ(to_vector(*list), *participant.to_parameter_list());

  // An int is no record type this support can write, so it is refused as a bad parameter and not
  // as an encoding error.
  const int other = 7;
  auto refused = support.serialize(AnyValueRef(other), nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), DdsError(DdsError::Kind::BadParameter));
}

TEST_F(ParticipantMessageDataSupport, SerializeIntoReplacesTheBufferContent) {
  Bytes out = {0xde, 0xad, 0xbe, 0xef};
  // The 29 octets of the payload fit well within 256, so the call has to keep the caller's
  // storage; a capacity that changed would mean the buffer was swapped for another.
  out.reserve(256);
  const auto capacity = out.capacity();
  ASSERT_TRUE(support.serialize_into(AnyValueRef(sample), out, nullptr));
  EXPECT_EQ(out, concat({{0x00, 0x01, 0x00, 0x00}, kXcdr1Body}));
  EXPECT_EQ(out.capacity(), capacity);

  const int other = 7;
  auto refused = support.serialize_into(AnyValueRef(other), out, nullptr);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), DdsError::Kind::BadParameter);
  // A refused sample leaves the earlier payload in the buffer, neither cleared nor half
  // overwritten.
  EXPECT_EQ(out, concat({{0x00, 0x01, 0x00, 0x00}, kXcdr1Body}));
}

// --- Type support: decoding -------------------------------------------------------------

TEST_F(ParticipantMessageDataSupport, DeserializeChoosesThePathByEncapsulation) {
  // CDR big-endian: the count is big-endian, the kind octets as stored.
  const Bytes big =
      concat({{0x00, 0x00, 0x00, 0x00}, kPrefixBytes, {0, 0, 0, 2}, {0, 0, 0, 1}, {7}});
  // In little-endian the count 00 00 00 01 would be 16777216, far more than the one data octet
  // present, so a wrong byte order cannot pass unnoticed.
  EXPECT_EQ(deserialize(big), message(kManualLivelinessUpdate, {7}));
  // The parameter-list ids take the XCDR1 path too: there is no parameter-list test here.
  const Bytes pl = concat({{0x00, 0x03, 0x00, 0x00}, kPrefixBytes, {0, 0, 0, 1}, {0, 0, 0, 0}});
  EXPECT_EQ(deserialize(pl), message(kAutomaticLivelinessUpdate));
  // XCDR2 big-endian behind a DHEADER.
  const Bytes cdr2_be = concat(
      {{0x00, 0x06, 0x00, 0x00}, {0, 0, 0, 21}, kPrefixBytes, {0, 0, 0, 1}, {0, 0, 0, 1}, {9}});
  // The DHEADER follows the byte order of the id as well: 12 + 4 + 4 + 1 = 21, written high octet
  // first.
  EXPECT_EQ(deserialize(cdr2_be), message(kAutomaticLivelinessUpdate, {9}));
  // Octets inside the DHEADER after the members are skipped.
  const Bytes padded = concat({{0x00, 0x09, 0x00, 0x00},
                               {24, 0, 0, 0},
                               kPrefixBytes,
                               {0, 0, 0, 1},
                               {0, 0, 0, 0},
                               {0xee, 0xee, 0xee, 0xee}});
  // The DHEADER allows 24 octets and the members use 20. Room left over is accepted, whereas
  // members that need more than the DHEADER allows are an error, as the next test shows.
  EXPECT_EQ(deserialize(padded), message(kAutomaticLivelinessUpdate));
}

TEST_F(ParticipantMessageDataSupport, DeserializeErrorTexts) {
  const RepresentationRequest xcdr1{2, 0};
  const RepresentationRequest xcdr2{0, 0};
  const Bytes xcdr2_payload = concat({{0x00, 0x07, 0x00, 0x00}, kXcdr2Body});
  struct Case {
    const char* name;
    Bytes input;
    const RepresentationRequest* request;
    std::string text;
  };
  // Input too short for a header fails in two ways: with no request there is no id to choose a
  // path by, so the length is reported; with a request the chosen decoder starts and runs out of
  // data. A request does not override the id in the payload, so an XCDR2 id with XCDR1 asked is
  // refused.
  const Case cases[] = {
      {"one octet, no request", {0x00}, nullptr, "Invalid data length"},
      {"one octet, XCDR1 asked", {0x00}, &xcdr1, "Insufficient data for operation"},
      {"three octets, XCDR2 asked", {0x00, 0x07, 0x00}, &xcdr2, "Insufficient data for operation"},
      {"id 4", {0x00, 0x04, 0x00, 0x00, 1, 2, 3, 4}, nullptr, "Invalid encapsulation ID: 0x0004"},
      {"id 0x0c", {0x00, 0x0c, 0x00, 0x00}, nullptr, "Invalid encapsulation ID: 0x000C"},
      {"XCDR2 bytes with XCDR1 asked", xcdr2_payload, &xcdr1, "Invalid encapsulation ID: 0x0007"},
      {"id 4 with XCDR2 asked",
       {0x00, 0x04, 0x00, 0x00},
       &xcdr2,
       "Invalid encapsulation ID: 0x0004"},
      {"DHEADER 0",
       {0x00, 0x07, 0x00, 0x00, 0, 0, 0, 0},
       nullptr,
       "Deserialization error: Missing field `participant_guid_prefix`: DHEADER (0 bytes) "
       "exhausted"},
      {"XCDR1 body cut in the prefix",
       {0x00, 0x01, 0x00, 0x00, 1, 2, 3},
       nullptr,
       "Insufficient data for operation"},
      {"DHEADER smaller than the members",
       concat({{0x00, 0x07, 0x00, 0x00}, {20, 0, 0, 0}, kXcdr1Body}), nullptr,
       "Deserialization error: Object size mismatch: read 25 bytes but DHEADER indicates 20 "
       "bytes"},
  };
  // In the last row a DHEADER of 20 covers the prefix, kind and count but not the five data
  // octets. The members are read to their end at 25 and the sizes are compared afterwards, hence a
  // mismatch and not missing data.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(deserialize_error(c.input, c.request), c.text);
  }
}

TEST_F(ParticipantMessageDataSupport, LengthPrefixedReadsAreCheckedFirst) {
  // Counts far beyond the input, in each decoder: refused, nothing reserved.
  const Bytes huge_le = {0xff, 0xff, 0xff, 0xff};
  const Bytes xcdr1 = concat({{0x00, 0x01, 0x00, 0x00}, kPrefixBytes, {0, 0, 0, 1}, huge_le, {1}});
  EXPECT_EQ(deserialize_error(xcdr1), "Insufficient data for operation");
  // The DHEADER is right here, 12 + 4 + 4 + 1 = 21, so the count is the one wrong value and the
  // refusal must come from checking it.
  const Bytes xcdr2 =
      concat({{0x00, 0x09, 0x00, 0x00}, {21, 0, 0, 0}, kPrefixBytes, {0, 0, 0, 1}, huge_le, {1}});
  EXPECT_EQ(deserialize_error(xcdr2), "Insufficient data for operation");
  // Across segments: the count is checked against the octets of every segment together.
  const Bytes head = concat({{0x00, 0x01, 0x00, 0x00}, kPrefixBytes});
  // The count and two data octets lie in the second segment, so 4294967295 is compared with 2
  // octets left.
  const Bytes tail = concat({{0, 0, 0, 1}, huge_le, {1, 2}});
  const std::span<const std::uint8_t> segments[] = {head, tail};
  auto r = support.deserialize_segments(segments, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "Insufficient data for operation");
}

// A damaged XCDR2 payload must not come back as a record read from its leading octets (the
// DHEADER taken as prefix octets, the data dropped).
TEST_F(ParticipantMessageDataSupport, DamagedXcdr2PayloadIsRefused) {
  // The DHEADER promises 25 octets but 22 follow: prefix, kind, count and two of the five data
  // octets.
  const Bytes cut_in_data = concat(
      {{0x00, 0x07, 0x00, 0x00}, {25, 0, 0, 0}, kPrefixBytes, {0, 0, 0, 2}, {5, 0, 0, 0}, {1, 2}});
  Bytes cut_delimited = cut_in_data;
  // Id 0x09 also allows a reading in which each member has its own size in front. There 25 would
  // be the size of the prefix block, which runs past the 22 octets left, so that reading has to
  // fail too.
  cut_delimited[1] = 0x09;
  // Read without its DHEADER, this one's count is the kind octets 00 00 00 00.
  const Bytes cut_zero_kind = concat(
      {{0x00, 0x07, 0x00, 0x00}, {25, 0, 0, 0}, kPrefixBytes, {0, 0, 0, 0}, {5, 0, 0, 0}, {1, 2}});
  // DHEADER 4: the prefix runs past the object; read without it, the 16 octets after the
  // DHEADER would give a prefix, a kind and a count of 0x0a0b0c0d.
  const Bytes dheader_four =
      concat({{0x00, 0x07, 0x00, 0x00}, {4, 0, 0, 0}, kPrefixBytes, {0x0d, 0x0c, 0x0b, 0x0a}});
  struct Case {
    const char* name;
    Bytes input;
    std::string text;
  };
  // With the zero kind, a reading without the DHEADER finds a count of 0 and could return an empty
  // record. Six octets would then be left over, the real count and two data octets, so leftovers
  // have to rule that reading out.
  const Case cases[] = {
      {"cut in the data", cut_in_data, "Insufficient data for operation"},
      {"cut in the data, delimited", cut_delimited, "Insufficient data for operation"},
      {"cut in the data, zero kind", cut_zero_kind, "Insufficient data for operation"},
      {"DHEADER 4", dheader_four,
       "Deserialization error: Missing field `kind`: DHEADER (4 bytes) exhausted"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // When no other reading fits either, the text comes from the reading with the DHEADER. For
    // DHEADER 4 the prefix begins inside the object and is read; by the kind 12 octets are used
    // up, so `kind` is named as the missing field.
    EXPECT_EQ(deserialize_error(c.input), c.text);
  }
}

TEST_F(ParticipantMessageDataSupport, BodiesWithoutDheaderStillDecode) {
  // The members back to back under CDR2: the DHEADER reading fails, the plain one succeeds.
  const Bytes plain =
      concat({{0x00, 0x07, 0x00, 0x00}, kPrefixBytes, {0, 0, 0, 1}, {2, 0, 0, 0}, {0xd1, 0xd2}});
  // Taken as a DHEADER, the first prefix octets 1 2 3 4 give 67305985, while only 18 octets
  // follow.
  EXPECT_EQ(deserialize(plain), message(kAutomaticLivelinessUpdate, {0xd1, 0xd2}));
  // The same, DHEADER 4 whose would-be count is zero: all 16 octets after it are accounted for.
  const Bytes dheader_four_plain = concat({{0x00, 0x07, 0x00, 0x00},
                                           {4, 0, 0, 0},
                                           {5, 6, 7, 8, 9, 10, 11, 12},
                                           {0, 0, 0, 2},
                                           {0, 0, 0, 0}});
  // The octets 4 0 0 0 become the start of the prefix. What separates this payload from the
  // refused DHEADER 4 one in the test above is the count: 0 with nothing left over here,
  // 0x0a0b0c0d with no data behind it there.
  const ParticipantMessageData leading{
      types::GuidPrefix{{4, 0, 0, 0, 5, 6, 7, 8, 9, 10, 11, 12}}, kManualLivelinessUpdate, {}};
  EXPECT_EQ(deserialize(dheader_four_plain), leading);

  // Each member behind its own count under D_CDR2; a count larger than the member skips the rest.
  const Bytes per_member = concat({{0x00, 0x09, 0x00, 0x00},
                                   {16, 0, 0, 0},
                                   kPrefixBytes,
                                   {0xee, 0xee, 0xee, 0xee},
                                   {4, 0, 0, 0},
                                   {0, 0, 0, 2},
                                   {6, 0, 0, 0},
                                   {2, 0, 0, 0},
                                   {0xd1, 0xd2}});
  // The first block has 16 octets: 12 of prefix and four that are skipped. The second holds the
  // 4-octet kind. The third has 6: a count of 2 and the two data octets.
  EXPECT_EQ(deserialize(per_member), message(kManualLivelinessUpdate, {0xd1, 0xd2}));
  // Under CDR2 the per-member reading is not tried.
  Bytes per_member_cdr2 = per_member;
  per_member_cdr2[1] = 0x07;
  // Only the refusal is fixed here, not its text: several readings fail, and the test does not
  // depend on which one is reported.
  EXPECT_NE(deserialize_error(per_member_cdr2), "decoded");
  // A block that runs past the body is refused.
  Bytes past_the_body = per_member;
  // Octet 32 is the low octet of the third block's size, behind the header (4), the prefix block
  // (4 + 16) and the kind block (4 + 4). It now claims seven octets where six are left.
  past_the_body[32] = 7;
  EXPECT_NE(deserialize_error(past_the_body), "decoded");
}

TEST_F(ParticipantMessageDataSupport, DeserializeSegments) {
  const Bytes payload = serialize(nullptr);
  // The octet sequence spans the two segments.
  const Bytes first(payload.begin(), payload.begin() + 26);
  // The data starts at offset 24 of the 29 octets, so the cut at 26 puts two data octets in the
  // first segment and three in the second.
  const Bytes second(payload.begin() + 26, payload.end());
  const std::span<const std::uint8_t> split[] = {first, second};
  auto r = support.deserialize_segments(split, nullptr);
  ASSERT_TRUE(r) << r.error().to_string();
  EXPECT_EQ(*r->get<ParticipantMessageData>(), sample);

  // A first segment of one octet: the segments are joined and decoded as one payload.
  const RepresentationRequest xcdr2{1, 1};
  const Bytes xcdr2_payload = serialize(&xcdr2);
  // The cut falls inside the two-octet encapsulation id, so the first segment alone cannot even
  // tell which decoder to use.
  const Bytes one(xcdr2_payload.begin(), xcdr2_payload.begin() + 1);
  const Bytes rest(xcdr2_payload.begin() + 1, xcdr2_payload.end());
  const std::span<const std::uint8_t> joined[] = {one, rest};
  auto j = support.deserialize_segments(joined, nullptr);
  ASSERT_TRUE(j) << j.error().to_string();
  EXPECT_EQ(*j->get<ParticipantMessageData>(), sample);

  // Three octets hold the id but not the whole 4-octet header, so data is reported as missing; an
  // empty list of segments has no id at all and gives the length error instead.
  const Bytes tiny = {0x00, 0x01, 0x00};
  const std::span<const std::uint8_t> short_segments[] = {tiny};
  auto s = support.deserialize_segments(short_segments, nullptr);
  ASSERT_FALSE(s);
  EXPECT_EQ(s.error().message(), "Insufficient data for operation");
  auto none = support.deserialize_segments({}, nullptr);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "Invalid data length");
}

// --- Type support: keys and type description --------------------------------------------

TEST_F(ParticipantMessageDataSupport, HasNoKey) {
  // Each key operation has to fail with this same text, both when writing and when reading, rather
  // than give an empty key that a caller could take for a real one.
  const std::string no_key = "No key field defined for this type";
  const RepresentationRequest request{2, 0};
  auto key = support.serialize_key(AnyValueRef(sample));
  ASSERT_FALSE(key);
  EXPECT_EQ(key.error(), DdsError::error(no_key));
  auto from_key = support.deserialize_key(kPrefixBytes);
  ASSERT_FALSE(from_key);
  EXPECT_EQ(from_key.error(), DdsError::error(no_key));
  auto key_payload = support.serialize_key_payload(AnyValueRef(sample), request);
  ASSERT_FALSE(key_payload);
  EXPECT_EQ(key_payload.error(), DdsError::error(no_key));
  auto from_payload = support.deserialize_key_payload(serialize(nullptr));
  ASSERT_FALSE(from_payload);
  EXPECT_EQ(from_payload.error(), DdsError::error(no_key));
  auto both = support.serialize_key_and_sample(AnyValueRef(sample));
  ASSERT_FALSE(both);
  EXPECT_EQ(both.error(), DdsError::error(no_key));
  const int other = 7;
  // The type of the sample is checked before the missing key, so a foreign sample is reported as a
  // bad parameter and not with the text about keys.
  auto both_other = support.serialize_key_and_sample(AnyValueRef(other));
  ASSERT_FALSE(both_other);
  EXPECT_EQ(both_other.error(), DdsError(DdsError::Kind::BadParameter));

  // Here neither a keyless sample nor a foreign one is an error: both simply get the nil handle.
  EXPECT_TRUE(support.instance_handle(AnyValueRef(sample)).is_nil());
  EXPECT_TRUE(support.instance_handle(AnyValueRef(other)).is_nil());
  EXPECT_FALSE(support.has_key());
  // This is the extensibility of the type itself. The id in a payload still follows the request,
  // so the same type can be written under a final or mutable id.
  EXPECT_EQ(support.extensibility(), serialize::cdr::ExtensibilityKind::Appendable);
  EXPECT_EQ(support.reserved_zero(), 0u);
}

TEST_F(ParticipantMessageDataSupport, DescribesItsType) {
  EXPECT_EQ(support.type_name(), "ParticipantMessageData");
  EXPECT_EQ(support.type_id(), typeid(ParticipantMessageData));
  auto id = support.type_identifier();
  ASSERT_TRUE(id);
  EXPECT_EQ(id->kind(), xtypes::TypeIdentifier::Kind::CompleteTypeId);
  // The identifier here and the object below have to equal what xtypes gives for the same type, so
  // the type support cannot describe it differently from the rest of the program.
  EXPECT_EQ(*id, xtypes::type_identifier(xtypes::OwnType::ParticipantMessageData));
  auto object = support.type_object();
  ASSERT_TRUE(object);
  EXPECT_FALSE(object->is_minimal());
  EXPECT_EQ(*object, xtypes::build_type_object(xtypes::OwnType::ParticipantMessageData));
  // Member types add nothing.
  auto pairs = support.collect_type_objects();
  // Stops the test before pairs[0] is read if the list is empty.
  ASSERT_EQ(pairs.size(), 1u);
  EXPECT_EQ(pairs[0].first, *id);
  EXPECT_EQ(pairs[0].second, *object);
}

// --- Filterable fields ------------------------------------------------------------------

TEST(ParticipantMessageDataFields, NoPathYieldsAValue) {
  const ParticipantMessageData sample = message(kAutomaticLivelinessUpdate, {1});
  struct Case {
    const char* path;
    std::string text;
    bool has_field;
  };
  // The part of a path before the first dot picks the member and the rest is handed on whole:
  // "kind.0.x" looks for "0.x" inside the kind, as its error text shows. An unknown first part
  // gives a different text when something follows the dot.
  const Case cases[] = {
      {"participant_guid_prefix", "Unsupported field type for SQL queries", true},
      {"kind", "Unsupported field type for SQL queries", true},
      {"data", "Vec<u8> field type not supported in SQL queries", true},
      {"kind.0", "Unsupported field type for SQL queries", true},
      {"kind.1", "Field '1' not found", false},
      {"kind.0.x", "Field '0.x' not found", false},
      {"participant_guid_prefix.x", "Type has no nested field 'x'", false},
      {"data.len", "Type has no nested field 'len'", false},
      {"nosuch", "Field 'nosuch' not found", false},
      {"nosuch.sec", "Field 'nosuch' not found or not a nested type", false},
      {"", "Field '' not found", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto value = ParticipantMessageData::sql_field_value(AnyValueRef(sample), c.path);
    ASSERT_FALSE(value);
    EXPECT_EQ(value.error(), DdsError::error(c.text));
    // A path can name a real field and still yield no value: "kind" exists, but its type cannot be
    // used in a query. A caller therefore cannot take sql_has_field() as a promise that
    // sql_field_value() succeeds.
    EXPECT_EQ(ParticipantMessageData::sql_has_field(c.path), c.has_field);
  }
  const ParticipantBuiltinTopicData other;
  auto mismatch = ParticipantMessageData::sql_field_value(AnyValueRef(other), "kind");
  ASSERT_FALSE(mismatch);
  EXPECT_EQ(mismatch.error(), DdsError(DdsError::Kind::BadParameter));
  // The kind has a lookup of its own that expects a kind, not the message around it. The path "0"
  // is valid there, as "kind.0" shows, so the refusal comes from the type of the sample.
  auto kind_mismatch = ParticipantMessageDataKind::sql_field_value(AnyValueRef(sample), "0");
  ASSERT_FALSE(kind_mismatch);
  EXPECT_EQ(kind_mismatch.error(), DdsError(DdsError::Kind::BadParameter));
}

// --- XCDR1 body in a big-endian stream --------------------------------------------------

TEST(ParticipantMessageDataXcdr1, BigEndianBodyPadsBeforeTheCount) {
  // The count falls at body offset 12 + 4 = 16, already aligned to 4, so no padding octet is due
  // before it. Only the count depends on the byte order; the prefix and kind are plain octets, and
  // nothing is added after the two data octets.
  serialize::cdr::Xcdr1Writer w(0x0000, true, 64);
  ASSERT_TRUE(serialize::cdr::serialize_xcdr1(message(kManualLivelinessUpdate, {7, 8}), w));
  const Bytes bytes = std::move(w).into_bytes();
  EXPECT_EQ(bytes,
            concat({{0x00, 0x00, 0x00, 0x00}, kPrefixBytes, {0, 0, 0, 2}, {0, 0, 0, 2}, {7, 8}}));
}

}  // namespace
}  // namespace zorvane::builtin::topic
