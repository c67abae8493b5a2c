// The XCDR1 and XCDR2 forms of publication and subscription records: round trips, member order,
// repeated and foreign members, missing members, DHEADER rules, counts from the input, and the
// bytes the writers produce.

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builtin/topic/publication_xcdr.hpp"
#include "builtin/topic/subscription_xcdr.hpp"
#include "endpoint_test_records.hpp"
#include "serialize/cdr/representation_id.hpp"
#include "serialize/cdr/xcdr1_reader.hpp"
#include "serialize/cdr/xcdr1_writer.hpp"
#include "serialize/cdr/xcdr2_reader.hpp"
#include "serialize/cdr/xcdr2_writer.hpp"

namespace zorvane::builtin::topic {
namespace {

namespace cdr = serialize::cdr;
using serialize::SerializeError;
using serialize::SerializeResult;
using test_support::MemberChunk;
using Bytes = std::vector<std::uint8_t>;

// Decodes a body that starts at the DHEADER. The encapsulation header that names the byte order is
// already gone, so the caller has to state the order.
template <class Record>
SerializeResult<Record> read2(const Bytes& body, bool little_endian = true) {
  cdr::Xcdr2Reader r(body, 0, serialize::needs_swap(little_endian), true);
  return cdr::deserialize_xcdr2<Record>(r);
}

// The body must start at the first member header, so the 4 octets an Xcdr1Writer puts in front
// have to be cut off before this call.
template <class Record>
SerializeResult<Record> read1(const Bytes& body, bool little_endian = true) {
  cdr::Xcdr1Reader in(body, serialize::needs_swap(little_endian));
  return cdr::deserialize_xcdr1<Record>(in);
}

// A success becomes "<decoded>", so a test that expects a failure shows a readable mismatch
// instead of calling error() on a decoded record.
template <class Record>
std::string error_text(const SerializeResult<Record>& r) {
  return r ? std::string("<decoded>") : r.error().to_string();
}

template <class Record>
Record full_record() {
  if constexpr (std::is_same_v<Record, PublicationBuiltinTopicData>) {
    return test_support::full_publication();
  } else {
    return test_support::full_subscription();
  }
}

template <class Record>
class EndpointXcdrTest : public ::testing::Test {};
using Records = ::testing::Types<PublicationBuiltinTopicData, SubscriptionBuiltinTopicData>;
TYPED_TEST_SUITE(EndpointXcdrTest, Records);

// Four round trips for each record type. The reader must be told the order the writer used,
// because neither body still names it.
TYPED_TEST(EndpointXcdrTest, RoundTripsInBothFormsAndByteOrders) {
  const TypeParam record = full_record<TypeParam>();
  for (bool big_endian : {false, true}) {
    cdr::Xcdr2Writer w2(!big_endian, cdr::ExtensibilityKind::Mutable, 64);
    ASSERT_TRUE(cdr::serialize_xcdr2(record, w2));
    EXPECT_EQ(read2<TypeParam>(std::move(w2).into_bytes(), !big_endian), record) << big_endian;

    cdr::Xcdr1Writer w1(big_endian ? cdr::kCdrBe : cdr::kCdrLe, big_endian, 64);
    ASSERT_TRUE(cdr::serialize_xcdr1(record, w1));
    Bytes body = std::move(w1).into_bytes();
    // Cuts off the encapsulation header. Left in place, its 4 octets would be read as the header
    // of a member.
    body.erase(body.begin(), body.begin() + 4);
    EXPECT_EQ(read1<TypeParam>(body, !big_endian), record) << big_endian;
  }
}

// Fills in fields the XCDR2 form does not carry. The writer drops them, so the decoded record has
// to equal an untouched full record and not the changed one.
TYPED_TEST(EndpointXcdrTest, FieldsNotCarriedTakeTheDefaults) {
  TypeParam record = full_record<TypeParam>();
  record.key = zorvane::builtin::parameter_list::BuiltinTopicKey::from_guid(record.endpoint_guid);
  record.participant_key = record.key;
  record.unicast_locator_list.resize(2);
  record.type_information = xtypes::TypeInformation{};
  auto decoded = read2<TypeParam>(test_support::xcdr2_body(record));
  ASSERT_TRUE(decoded) << error_text(decoded);
  EXPECT_EQ(*decoded, full_record<TypeParam>());
}

TYPED_TEST(EndpointXcdrTest, MembersInAnyOrderRepeatedOrForeign) {
  const TypeParam record = full_record<TypeParam>();
  auto chunks2 = test_support::split_xcdr2(test_support::xcdr2_body(record));
  auto chunks1 = test_support::split_xcdr1(test_support::xcdr1_body(record));

  // Reversed order decodes to the same record.
  std::vector<MemberChunk> reversed2(chunks2.rbegin(), chunks2.rend());
  std::vector<MemberChunk> reversed1(chunks1.rbegin(), chunks1.rend());
  EXPECT_EQ(read2<TypeParam>(test_support::join_xcdr2(reversed2)), record);
  EXPECT_EQ(read1<TypeParam>(test_support::join_xcdr1(reversed1)), record);

  // A later topic_name replaces the earlier one.
  TypeParam other = record;
  other.topic_name = "a later name";
  for (const auto& c : test_support::split_xcdr2(test_support::xcdr2_body(other))) {
    // Appended at the end, so the decoder meets the old name first and the new one last. The
    // expected record, other, differs from record in that name alone.
    if (c.id == 0x0005) chunks2.push_back(c);
  }
  for (const auto& c : test_support::split_xcdr1(test_support::xcdr1_body(other))) {
    if (c.id == 0x0005) chunks1.push_back(c);
  }
  // Foreign ids, with and without must-understand, are skipped.
  const Bytes junk{1, 2, 3, 4, 5, 6, 7};
  // Inserting at the front makes the decoder step over all three before it meets a member it
  // knows. The 7 value bytes are padded to 8 in the chunk; a skip that forgot the padding would
  // misread the next header.
  for (std::uint32_t id : {0x0075u, 0x8001u, 0x0050u}) {
    chunks2.insert(chunks2.begin(), test_support::xcdr2_member(id, junk, true));
    chunks1.insert(chunks1.begin(), test_support::xcdr1_member(id, junk, true));
  }
  auto decoded2 = read2<TypeParam>(test_support::join_xcdr2(chunks2));
  auto decoded1 = read1<TypeParam>(test_support::join_xcdr1(chunks1));
  EXPECT_EQ(decoded2, other) << error_text(decoded2);
  EXPECT_EQ(decoded1, other) << error_text(decoded1);
}

// The publication decoder must pass over a subscription member and give back exactly the full
// publication.
TEST(EndpointXcdr, AMemberOfTheOtherRecordIsForeign) {
  // type_consistency_enforcement (0x0074) belongs to subscriptions only.
  auto chunks =
      test_support::split_xcdr2(test_support::xcdr2_body(test_support::full_subscription()));
  const Bytes pub_body = test_support::xcdr2_body(test_support::full_publication());
  auto pub_chunks = test_support::split_xcdr2(pub_body);
  for (const auto& c : chunks) {
    if (c.id == 0x0074) pub_chunks.push_back(c);
  }
  EXPECT_EQ(read2<PublicationBuiltinTopicData>(test_support::join_xcdr2(pub_chunks)),
            test_support::full_publication());
}

// The writers leave the cleared members out. Equality with the cleared record shows that the
// decoders accept the gap and leave the fields empty.
TEST(EndpointXcdr, OptionalMembersMayBeAbsent) {
  PublicationBuiltinTopicData record = test_support::full_publication();
  record.key_hash.reset();
  record.type_max_size_serialized.reset();
  record.type_identifier.reset();
  record.type_object.reset();
  EXPECT_EQ(read2<PublicationBuiltinTopicData>(test_support::xcdr2_body(record)), record);
  EXPECT_EQ(read1<PublicationBuiltinTopicData>(test_support::xcdr1_body(record)), record);
}

// Drops the ids from both forms and expects the same error text from each. The name to pass is the
// dropped member that comes first in the record's column, not in the list.
template <class Record>
void expect_first_missing(std::vector<std::uint32_t> dropped, const std::string& name) {
  const Record record = full_record<Record>();
  std::vector<MemberChunk> kept2, kept1;
  for (auto& c : test_support::split_xcdr2(test_support::xcdr2_body(record))) {
    if (std::find(dropped.begin(), dropped.end(), c.id) == dropped.end()) kept2.push_back(c);
  }
  for (auto& c : test_support::split_xcdr1(test_support::xcdr1_body(record))) {
    if (std::find(dropped.begin(), dropped.end(), c.id) == dropped.end()) kept1.push_back(c);
  }
  const std::string text = "Deserialization error: Missing required field: " + name;
  EXPECT_EQ(error_text(read2<Record>(test_support::join_xcdr2(kept2))), text);
  EXPECT_EQ(error_text(read1<Record>(test_support::join_xcdr1(kept1))), text);
}

TEST(EndpointXcdr, MissingRequiredMembersNameTheFirstInColumnOrder) {
  using Pub = PublicationBuiltinTopicData;
  using Sub = SubscriptionBuiltinTopicData;
  expect_first_missing<Pub>({0x005a}, "endpoint_guid");
  // The list runs against the written order 0x002b, 0x0006, 0x0073, so lifespan is reported for
  // its place in the column and not for being dropped first.
  expect_first_missing<Pub>({0x0073, 0x0006, 0x002b}, "lifespan");
  expect_first_missing<Pub>({0x001e}, "durability_service");
  expect_first_missing<Pub>({0x0073}, "data_representation");
  // The subscription's column puts user_data after destination_order.
  expect_first_missing<Sub>({0x002c, 0x0025}, "destination_order");
  expect_first_missing<Sub>({0x0004}, "time_based_filter");
  expect_first_missing<Sub>({0x0074}, "type_consistency_enforcement");

  // Bodies without members are still well formed: a lone list end in XCDR1, a DHEADER of 0 in
  // XCDR2. The error therefore names a member and not a lack of data.
  EXPECT_EQ(error_text(read1<Pub>(test_support::join_xcdr1({}))),
            "Deserialization error: Missing required field: endpoint_guid");
  EXPECT_EQ(error_text(read2<Sub>(test_support::join_xcdr2({}))),
            "Deserialization error: Missing required field: endpoint_guid");
}

// deadline is 16 bytes behind an 8-byte EMHEADER: 24 bytes in all.
MemberChunk deadline_chunk() {
  // Gives an empty chunk if the member is not found; the size assertion in the DHEADER test then
  // stops that test before the bytes are used.
  for (auto& c :
       test_support::split_xcdr2(test_support::xcdr2_body(test_support::full_publication()))) {
    if (c.id == 0x0023) return c;
  }
  return {};
}

// The size is written as given and not compared with the members, so a test can state a wrong one.
// Only the low two octets are set, which limits it to 65535.
Bytes with_dheader(std::uint32_t size, const Bytes& members) {
  Bytes body(4 + members.size(), 0);
  body[0] = static_cast<std::uint8_t>(size);
  body[1] = static_cast<std::uint8_t>(size >> 8);
  std::copy(members.begin(), members.end(), body.begin() + 4);
  return body;
}

TEST(EndpointXcdr, Xcdr2DheaderRules) {
  using Pub = PublicationBuiltinTopicData;
  const MemberChunk deadline = deadline_chunk();
  ASSERT_EQ(deadline.bytes.size(), 24u);
  // The member starts inside the stated 20 bytes but ends at 24. This overrun is reported ahead of
  // the required members that are missing as well.
  EXPECT_EQ(error_text(read2<Pub>(with_dheader(20, deadline.bytes))),
            "Deserialization error: Object size mismatch: read 24 bytes but DHEADER indicates "
            "20 bytes");
  EXPECT_EQ(error_text(read2<Pub>(with_dheader(100, deadline.bytes))),
            "Insufficient data for operation");

  // Bytes inside the DHEADER after the last member are skipped: the record is complete.
  Bytes body = test_support::xcdr2_body(test_support::full_publication());
  body.insert(body.end(), {0, 0, 0, 0, 0, 0, 0, 0});
  // The DHEADER counts what follows it, so its own 4 octets are taken off. Without the new size
  // the eight added zeros would lie outside the object. Only two octets are rewritten, so the body
  // must stay below 64 KiB.
  const std::uint32_t size = static_cast<std::uint32_t>(body.size() - 4);
  body[0] = static_cast<std::uint8_t>(size);
  body[1] = static_cast<std::uint8_t>(size >> 8);
  EXPECT_EQ(read2<Pub>(body), test_support::full_publication());
}

TEST(EndpointXcdr, MemberSizesBeyondTheValueAreSkipped) {
  using Pub = PublicationBuiltinTopicData;
  auto chunks2 =
      test_support::split_xcdr2(test_support::xcdr2_body(test_support::full_publication()));
  auto chunks1 =
      test_support::split_xcdr1(test_support::xcdr1_body(test_support::full_publication()));
  // topic_name "xyz" followed by 8 bytes its codec does not read.
  const Bytes longer{4, 0, 0, 0, 'x', 'y', 'z', 0, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff};
  // The string length 4 covers "xyz" and its zero byte, while the member size is 16. Decoding has
  // to go on at the end of the member; going on where the string stopped would take the 0xff bytes
  // for a header.
  chunks2.push_back(test_support::xcdr2_member(0x0005, longer));
  chunks1.push_back(test_support::xcdr1_member(0x0005, longer));
  auto d2 = read2<Pub>(test_support::join_xcdr2(chunks2));
  auto d1 = read1<Pub>(test_support::join_xcdr1(chunks1));
  ASSERT_TRUE(d2) << error_text(d2);
  ASSERT_TRUE(d1) << error_text(d1);
  EXPECT_EQ(d2->topic_name, "xyz");
  EXPECT_EQ(d1->topic_name, "xyz");

  // A foreign member whose size runs past the data.
  Bytes body = test_support::join_xcdr1(chunks1);
  body.resize(body.size() - 4);  // drop the list end
  // Id 0x0075 with length 0x00ff: 255 bytes are announced and none follow. A member that is merely
  // skipped must have its size checked too.
  body.insert(body.end(), {0x75, 0x00, 0xff, 0x00});
  EXPECT_EQ(error_text(read1<Pub>(body)), "Insufficient data for operation");
}

TEST(EndpointXcdr, Xcdr1ListEndsAndEnumerationRanges) {
  using Pub = PublicationBuiltinTopicData;
  Bytes body = test_support::xcdr1_body(test_support::full_publication());
  // Removes the list end. All members are present, but XCDR1 has no total size in front, so
  // running out of bytes before the end marker is an error.
  body.resize(body.size() - 4);
  EXPECT_EQ(error_text(read1<Pub>(body)), "Insufficient data for operation");

  const Bytes four{4, 0, 0, 0};
  const Bytes two{2, 0, 0, 0};
  for (std::uint32_t id : {0x001du, 0x001fu, 0x0025u}) {
    auto chunks =
        test_support::split_xcdr1(test_support::xcdr1_body(test_support::full_publication()));
    // The bad value follows a good one of the same id, so a repeated member is validated too. The
    // error must carry the refused number, 4 or 2, back to the caller.
    chunks.push_back(test_support::xcdr1_member(id, id == 0x001d ? four : two));
    auto decoded = read1<Pub>(test_support::join_xcdr1(chunks));
    ASSERT_FALSE(decoded) << id;
    EXPECT_EQ(decoded.error().kind(), SerializeError::Kind::InvalidEnumDiscriminant) << id;
    EXPECT_EQ(decoded.error().number(), id == 0x001d ? 4u : 2u) << id;
  }
}

// Counts read from the input are checked against the bytes that remain before anything is
// reserved: a count far beyond the data fails at once instead of allocating for it.
TEST(EndpointXcdr, CountsBeyondTheDataAreRefused) {
  using Pub = PublicationBuiltinTopicData;
  // The bytes differ between the forms because several of these members open with a DHEADER of
  // their own in XCDR2.
  struct Case {
    std::uint32_t id;
    Bytes xcdr1;
    Bytes xcdr2;
  };
  const Bytes huge{0xf0, 0xff, 0xff, 0xff};
  // This inner DHEADER is correct, 4 for a lone count and 8 for a count with a string length, so
  // the huge number is the only thing wrong.
  auto dheader_then = [](const Bytes& rest) {
    return with_dheader(static_cast<std::uint32_t>(rest.size()), rest);
  };
  const std::vector<Case> cases = {
      {0x002c, huge, dheader_then(huge)},  // user_data
      {0x002e, huge, dheader_then(huge)},  // topic_data
      {0x0029, huge, dheader_then(huge)},  // partition count
      {0x0029, Bytes{1, 0, 0, 0, 0xf0, 0xff, 0xff, 0xff},
       dheader_then({1, 0, 0, 0, 0xf0, 0xff, 0xff, 0xff})},  // partition string
      {0x0073, huge, dheader_then(huge)},                    // representation ids
      {0x0069, huge, huge},                                  // type identifier
      {0x0072, huge, Bytes{0xf0, 0xff, 0xff, 0x0f}},         // type object
      {0x0005, huge, huge},                                  // topic_name
  };
  for (const Case& c : cases) {
    auto chunks2 =
        test_support::split_xcdr2(test_support::xcdr2_body(test_support::full_publication()));
    auto chunks1 =
        test_support::split_xcdr1(test_support::xcdr1_body(test_support::full_publication()));
    chunks2.push_back(test_support::xcdr2_member(c.id, c.xcdr2));
    chunks1.push_back(test_support::xcdr1_member(c.id, c.xcdr1));
    EXPECT_EQ(error_text(read2<Pub>(test_support::join_xcdr2(chunks2))),
              "Insufficient data for operation")
        << c.id;
    EXPECT_EQ(error_text(read1<Pub>(test_support::join_xcdr1(chunks1))),
              "Insufficient data for operation")
        << c.id;
  }
}

TEST(EndpointXcdr, ReliabilityExtensionIsReadFromTheEnvironmentAtEachCall) {
  using Pub = PublicationBuiltinTopicData;
  const Bytes body = test_support::xcdr2_body(test_support::full_publication());
  ::setenv("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", "TRUE", 1);
  ::setenv("ZORVANE_NACK_RESPONSE_DELAY_MS", "1500", 1);
  // 1500 ms has to come out as 1 s and 500'000'000 ns.
  auto first = read2<Pub>(body);
  ::setenv("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT", "yes", 1);
  // "yes" is not a text for true, so the flag ends up false although the variable is set.
  auto second = read1<Pub>(test_support::xcdr1_body(test_support::full_publication()));
  ::unsetenv("ZORVANE_DISABLE_PIGGYBACK_HEARTBEAT_DEFAULT");
  ::unsetenv("ZORVANE_NACK_RESPONSE_DELAY_MS");
  // The variables are unset above this line because a failing ASSERT leaves the test at once and
  // would pass them on to later tests in the process.
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->writer_reliability_extension.disable_piggyback_heartbeat);
  EXPECT_EQ(first->writer_reliability_extension.nack_response_delay,
            (infrastructure::Duration{1, 500'000'000}));
  EXPECT_FALSE(second->writer_reliability_extension.disable_piggyback_heartbeat);

  ::setenv("ZORVANE_NACK_FRAG_MAX_RETRIES", "3", 1);
  auto sub = read2<SubscriptionBuiltinTopicData>(
      test_support::xcdr2_body(test_support::full_subscription()));
  ::unsetenv("ZORVANE_NACK_FRAG_MAX_RETRIES");
  ASSERT_TRUE(sub);
  EXPECT_EQ(sub->reader_reliability_extension.nack_frag_max_retries, 3u);
}

TEST(EndpointXcdr, Xcdr2GoldenBytes) {
  const Bytes body = test_support::xcdr2_body(test_support::full_publication());
  const auto g = test_support::test_guid();
  // EMHEADER 0x4000005a holds length code 4 and id 0x005a, so the next word gives the size, 0x18 =
  // 24. That is the value's own DHEADER, 4 bytes, plus the 0x14 = 20 it counts: a 12-byte prefix,
  // a length of 4 and 4 more bytes.
  Bytes expected_start{0x5a, 0x00, 0x00, 0x40, 0x18, 0x00, 0x00, 0x00, 0x14, 0x00, 0x00, 0x00};
  expected_start.insert(expected_start.end(), g.prefix.begin(), g.prefix.end());
  expected_start.insert(expected_start.end(), {0x04, 0x00, 0x00, 0x00, 0xa1, 0xa2, 0xa3, 0x02});
  // topic_name "abc": LC 3, then its length 4, the letters and the zero byte.
  expected_start.insert(expected_start.end(),
                        {0x05, 0x00, 0x00, 0x30, 0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00});
  ASSERT_GT(body.size(), 4 + expected_start.size());
  EXPECT_EQ(Bytes(body.begin() + 4, body.begin() + 4 + expected_start.size()), expected_start);
  // Compares the low 16 bits of the DHEADER only, which is enough while the body is shorter than
  // 64 KiB.
  EXPECT_EQ(body[0] | (body[1] << 8), static_cast<int>(body.size() - 4));

  const auto chunks = test_support::split_xcdr2(body);
  std::vector<std::uint32_t> ids;
  for (const auto& c : chunks) {
    ids.push_back(c.id);
    // Octet 3 is the top of the little-endian EMHEADER: bit 7 is must-understand and the three
    // bits below it are the length code.
    EXPECT_EQ(c.bytes[3] & 0x80, 0) << c.id;  // never must-understand
    if (c.id == 0x001d) {
      // Length code 3 means 8 value bytes without a size word: here an inner DHEADER of 4 and the
      // enumeration value 1.
      EXPECT_EQ(c.bytes, (Bytes{0x1d, 0x00, 0x00, 0x30, 4, 0, 0, 0, 1, 0, 0, 0}));
    }
    if (c.id == 0x0023) {
      // A length code can state 1, 2, 4 or 8 bytes alone; 16 is none of these, so a size word has
      // to follow.
      EXPECT_EQ(c.bytes[3], 0x40);  // 16 bytes: LC 4
    }
  }
  // This is the writer's order and not ascending by id, so moving a member in the writer breaks
  // the test.
  EXPECT_THAT(ids,
              ::testing::ElementsAre(0x005a, 0x0005, 0x0007, 0x001d, 0x001e, 0x0023, 0x0027, 0x001b,
                                     0x001a, 0x002b, 0x002c, 0x001f, 0x0006, 0x0025, 0x0021, 0x0029,
                                     0x002e, 0x002d, 0x0070, 0x0060, 0x0073, 0x0069, 0x0072));
}

TEST(EndpointXcdr, Xcdr1Bytes) {
  const Bytes body = test_support::xcdr1_body(test_support::full_subscription());
  const auto g = test_support::test_guid();
  // In XCDR1 the id and the length take two octets each. The length 0x0010 = 16 is the 12-byte
  // prefix and 4 bytes, with no inner DHEADER or length word between them.
  Bytes expected_start{0x5a, 0x00, 0x10, 0x00};
  expected_start.insert(expected_start.end(), g.prefix.begin(), g.prefix.end());
  expected_start.insert(expected_start.end(), {0xa1, 0xa2, 0xa3, 0x02});
  // topic_name: exact length 8, no trailing alignment counted.
  expected_start.insert(expected_start.end(),
                        {0x05, 0x00, 0x08, 0x00, 0x04, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00});
  EXPECT_EQ(Bytes(body.begin(), body.begin() + expected_start.size()), expected_start);
  EXPECT_EQ(Bytes(body.end() - 4, body.end()), (Bytes{0x02, 0x3f, 0x00, 0x00}));
  std::vector<std::uint32_t> ids;
  for (const auto& c : test_support::split_xcdr1(body)) ids.push_back(c.id);
  // Here 0x0025 comes before 0x002c, while the publication writes the two the other way round.
  EXPECT_THAT(ids, ::testing::ElementsAre(0x005a, 0x0005, 0x0007, 0x001d, 0x0023, 0x0027, 0x001b,
                                          0x001a, 0x001f, 0x0025, 0x002c, 0x0004, 0x0021, 0x0029,
                                          0x002e, 0x002d, 0x0073, 0x0069, 0x0072, 0x0074));
}

}  // namespace
}  // namespace zorvane::builtin::topic
