// Value forms: every kind written and read back through a list in both byte orders, golden
// value bytes, the lenient decoding rules and the fallback chains of the type description ids.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/value_codec.hpp"
#include "builtin/parameter_list/wire_duration.hpp"
#include "serialize/cdr_test_util.hpp"
#include "serialize/parameter_test_util.hpp"

namespace zorvane::builtin::parameter_list {
namespace {

namespace qos = infrastructure::qos;
using infrastructure::Duration;
using serialize::cdr::test::Bytes;
using serialize::cdr::test::hex;
using K = ParameterValueKind;
using P = ParameterId;
using xtypes::TypeIdentifier;

// The kind is a template argument, so a braced payload in the tables below initialises exactly the
// type that belongs to that kind. A payload of another kind's type fails to compile unless it
// converts.
template <K Kind>
ParameterValue v(ParameterValue::Payload<Kind> payload) {
  return ParameterValue::make<Kind>(std::move(payload));
}

// The vector is static because values built from it can hold a view into it, as the raw entry made
// with std::span in every_read_kind() does. Returning a local vector would leave such a view
// dangling.
const std::vector<std::uint8_t>& some_bytes() {
  static const std::vector<std::uint8_t> bytes{1, 2, 3, 4, 5};
  return bytes;
}

// Consecutive bytes starting at the seed make a shifted or swapped hash visible: hash_of(1) gives
// 01, 02, 03 and so on. Each caller uses its own seed, so two hashes in one value cannot be
// confused. The cast wraps modulo 256.
xtypes::EquivalenceHash hash_of(std::uint8_t seed) {
  xtypes::EquivalenceHash h{};
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(seed + i);
  return h;
}

// Every hash and size here is different, so exchanging the minimal and complete halves changes the
// value. Only the complete half has a dependency, which exercises both an empty and a filled
// sequence in a single round trip.
xtypes::TypeInformation type_information() {
  xtypes::TypeInformation info;
  info.minimal.typeid_with_size.type_id = TypeIdentifier::minimal(hash_of(0x10));
  info.minimal.typeid_with_size.typeobject_serialized_size = 40;
  info.complete.typeid_with_size.type_id = TypeIdentifier::complete(hash_of(0x20));
  info.complete.typeid_with_size.typeobject_serialized_size = 120;
  xtypes::TypeIdentifierWithSize dependency;
  dependency.type_id = TypeIdentifier::complete(hash_of(0x30));
  dependency.typeobject_serialized_size = 60;
  info.complete.dependent_typeids.push_back(dependency);
  return info;
}

// Builds a minimal type object with a single Int32 member. The member carries only the hash of its
// name "x", not the text, so a reader of this object has no name to recover. The tests need a
// fresh but equal object from each call and compare by value.
xtypes::TypeObject minimal_struct() {
  xtypes::MinimalStructMember member;
  member.common.member_id = 0;
  member.common.member_type_id = TypeIdentifier(TypeIdentifier::Kind::Int32);
  member.name_hash = xtypes::name_hash("x");
  xtypes::MinimalStructType type;
  type.struct_flags.value = 1;
  type.member_seq.push_back(member);
  xtypes::TypeObject object;
  object.value = xtypes::MinimalTypeObject(type);
  return object;
}

// A legacy type object: a CDR_LE header and XCDR1 members holding type names.
const std::vector<std::uint8_t> kTypeObjectV1Bytes{
    0x00, 0x01, 0x00, 0x00, 0x01, 0x00, 0x18, 0x00, 0x07, 0x00, 0x00, 0x00, 0x4d,
    0x79, 0x54, 0x79, 0x70, 0x65, 0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x00, 0x00,
    0x4f, 0x74, 0x68, 0x65, 0x72, 0x00, 0x01, 0x00, 0x0b, 0x00, 0x07, 0x00, 0x00,
    0x00, 0x4d, 0x79, 0x54, 0x79, 0x70, 0x65, 0x00, 0x00, 0x02, 0x3f, 0x00, 0x00};

// The prefix counts from 1 to 12 and the entity id has non-zero parts of its own, so a reordered
// or truncated GUID compares unequal.
types::Guid guid() {
  types::Guid g;
  for (std::size_t i = 0; i < 12; ++i) g.prefix[i] = static_cast<std::uint8_t>(i + 1);
  g.entity_id = {{0, 0, 3}, {0xc2}};
  return g;
}

// Pairs each id with the value the decoder is expected to give for it, so a kind belongs here only
// if it survives a round trip. A key hash, for instance, is left out because its id reads back as
// a raw value. The raw entry must stay last, since the round trip asserts on it, and is cut to
// four bytes because a raw value has no length of its own with which to tell data from alignment
// padding.
std::vector<Parameter> every_read_kind() {
  qos::ReliabilityQosPolicy reliable{qos::ReliabilityQosPolicyKind::Reliable,
                                     infrastructure::kDurationInfinite};
  // Half a second is exactly the wire fraction 0x80000000, so this lease survives the conversion
  // to a binary fraction and back. A value such as 1 ns would be rounded down to another number
  // and break the equality check.
  qos::LivelinessQosPolicy liveliness{qos::LivelinessQosPolicyKind::ManualByTopic,
                                      {1, 500'000'000}};
  // 250'000'000 ns is a quarter of a second, exactly the fraction 0x40000000, so it too converts
  // both ways without loss.
  qos::DurabilityServiceQosPolicy service{
      {2, 250'000'000}, qos::HistoryQosPolicyKind::keep_last(3), 10, 20, 30};
  ContentFilterProperty filter{"cft", "Square", "DDSSQL", "x > %0", {"5", "abc"}};
  // The fields set below are moved away from their defaults, so a decoder that ignored the bytes
  // and returned a default policy would fail the comparison.
  qos::TypeConsistencyEnforcementQosPolicy consistency;
  consistency.kind = qos::TypeConsistencyKind::DisallowTypeCoercion;
  consistency.ignore_sequence_bounds = false;
  consistency.ignore_member_names = true;
  consistency.force_type_validation = true;
  // The legacy object is obtained by parsing the bytes rather than built by hand. The table entry
  // uses the first part of the parse result.
  auto legacy = xtypes::TypeObjectV1::parse(kTypeObjectV1Bytes);
  // Order and repetition matter, because results are compared by position: the history and type
  // object ids each appear twice with different values. Deadline, latency budget, lifespan and
  // lease duration hold wire durations, so their second number is a fraction of 2^32 and not
  // nanoseconds: {1, 0x80000000} is 1.5 s. Empty strings and an empty octet sequence are included
  // to show that a length without content survives.
  return {
      {0x0015, v<K::ProtocolVersion>({2, 5})},
      {0x0016, v<K::VendorId>({0x01, 0xf0})},
      {0x000f, v<K::DomainId>(7)},
      {0x0031, v<K::Locator>(types::Locator::from_ipv4(1, {10, 0, 0, 1}, 7410))},
      {0x0043, v<K::ExpectsInlineQos>(true)},
      {0x0002, v<K::ParticipantLeaseDuration>({100, 0x80000000})},
      {0x0050, v<K::ParticipantGuid>(guid())},
      {0x005a, v<K::EndpointGuid>(guid())},
      {0x0058, v<K::BuiltinEndpointSet>(0xfc3f)},
      {0x0062, v<K::EntityName>("n\xc3\xa4me")},
      {0x002c, v<K::UserData>({some_bytes()})},
      {0x0059, v<K::PropertyList>({{"a", "b"}, {"name.x", ""}})},
      {0x0005, v<K::TopicName>("Square")},
      {0x0007, v<K::TypeName>("ShapeType")},
      {0x001a, v<K::Reliability>(reliable)},
      {0x001d, v<K::Durability>(qos::DurabilityQosPolicyKind::TransientLocal)},
      {0x0023, v<K::Deadline>({1, 0x80000000})},
      {0x0027, v<K::LatencyBudget>({0, 1})},
      {0x001f, v<K::Ownership>(qos::OwnershipQosPolicyKind::Exclusive)},
      {0x0006, v<K::OwnershipStrength>(0xfffffffe)},
      {0x001b, v<K::Liveliness>(liveliness)},
      {0x0029, v<K::Partition>({"a", "bcd", ""})},
      {0x002d, v<K::GroupData>({some_bytes()})},
      {0x002e, v<K::TopicData>({{}})},
      {0x0004, v<K::TimeBasedFilter>({0, 0})},
      {0x0021, v<K::Presentation>({qos::PresentationQosAccessScopeKind::Group, true, false})},
      {0x0035, v<K::ContentFilterProperty>(filter)},
      {0x0025, v<K::DestinationOrder>(qos::DestinationOrderQosPolicyKind::BySourceTimestamp)},
      {0x0040, v<K::HistoryQosPolicy>({qos::HistoryQosPolicyKind::keep_last(5), true})},
      {0x0040, v<K::HistoryQosPolicy>({qos::HistoryQosPolicyKind::keep_all(), true})},
      {0x0041, v<K::ResourceLimits>({100, -1, 10})},
      {0x0049, v<K::TransportPriority>(3)},
      {0x002b, v<K::Lifespan>(types::kRtpsDurationInfinite)},
      {0x001e, v<K::DurabilityService>(service)},
      {0x0073, v<K::DataRepresentation>({qos::DataRepresentationId::Xcdr2DataRepresentation,
                                         qos::DataRepresentationId::XcdrDataRepresentation})},
      {0x0075, v<K::TypeInformation>(type_information())},
      {0x0069, v<K::TypeIdentifierV1>(TypeIdentifier::complete(hash_of(0x40)))},
      {0x0074, v<K::TypeConsistencyEnforcement>(consistency)},
      {0x0072, v<K::TypeObject>(minimal_struct())},
      {0x0072, v<K::TypeObjectV1>(legacy->first)},
      {0x0060, v<K::MaxSerializedSize>(1024)},
      {0x0034, v<K::Count>(9)},
      {0x0052, ParameterValue::unknown(std::span(some_bytes()).first(4))},
  };
}

// The parameter is the byte order, true for big-endian.
class EveryKind : public ::testing::TestWithParam<bool> {};

// Writes the whole table as one payload and reads it back. The parser is not told the byte order
// and must find it in the payload itself, so running with both values also checks that the writer
// marks it correctly.
TEST_P(EveryKind, IsWrittenAndReadBack) {
  const bool big_endian = GetParam();
  auto list = every_read_kind();
  ASSERT_EQ(list.back().value.kind(), K::Unknown);
  auto bytes = serialize_parameter_list(big_endian, list);
  ASSERT_TRUE(bytes) << bytes.error().text();
  // Raw results can be views into the input, so `bytes` has to stay alive for as long as `read` is
  // used.
  auto read = parse_pl_cdr_payload(*bytes);
  ASSERT_TRUE(read) << read.error().text();
  // The extra element is the sentinel, which the writer adds and the reader keeps. This has to be
  // an ASSERT, because the loop below indexes `read` by the positions of `list`.
  ASSERT_EQ(read->size(), list.size() + 1);
  for (std::size_t i = 0; i < list.size(); ++i) {
    EXPECT_EQ((*read)[i], list[i])
        << debug_string(list[i]) << "\nread " << debug_string((*read)[i]);
  }
  EXPECT_EQ(read->back().value.kind(), K::Sentinel);
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EveryKind, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "big" : "little"; });

// One golden encoding. The expected bytes are text in the format that hex() prints, two lowercase
// digits per byte separated by spaces, so a mismatch can be read directly in the failure message.
struct EncodeCase {
  const char* name;
  ParameterValue value;
  bool big_endian;
  const char* bytes;
};

class ValueBytes : public ::testing::TestWithParam<EncodeCase> {};

// Checks the value alone, without the id and length that a list puts before it. That is why some
// expected forms do not end on a multiple of four: one data representation id takes 4 + 2 = 6
// bytes.
TEST_P(ValueBytes, AreTheWireForm) {
  std::vector<std::uint8_t> out;
  ASSERT_TRUE(encode_parameter_value(GetParam().value, GetParam().big_endian, out));
  EXPECT_EQ(hex(out), GetParam().bytes);
}

// String lengths count the terminating zero but not the padding. "abcd" has length 5 and takes 4 +
// 5 + 3 = 12 bytes, while "abc" has length 4 and needs no padding. Durations are converted on the
// way out, so 1.5 s becomes 1 and 0x80000000, and infinity becomes 0x7fffffff and 0xffffffff.
// Keeping all history is written with depth -1. The type identifier brings its own little-endian
// header, even when the list is big-endian. The sentinel has no value bytes at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, ValueBytes,
    ::testing::Values(
        EncodeCase{"protocol_version", v<K::ProtocolVersion>({2, 5}), false, "02 05 00 00"},
        EncodeCase{"vendor_id", v<K::VendorId>({0x01, 0xf0}), true, "01 f0 00 00"},
        EncodeCase{"expects_inline_qos", v<K::ExpectsInlineQos>(true), false, "01 00 00 00"},
        EncodeCase{"topic_name_padded", v<K::TopicName>("abcd"), false,
                   "05 00 00 00 61 62 63 64 00 00 00 00"},
        EncodeCase{"topic_name_be", v<K::TopicName>("abc"), true, "00 00 00 04 61 62 63 00"},
        EncodeCase{"reliability_infinite",
                   v<K::Reliability>({qos::ReliabilityQosPolicyKind::Reliable,
                                      infrastructure::kDurationInfinite}),
                   false, "02 00 00 00 ff ff ff 7f ff ff ff ff"},
        EncodeCase{
            "liveliness_one_and_a_half_seconds",
            v<K::Liveliness>({qos::LivelinessQosPolicyKind::ManualByParticipant, {1, 500'000'000}}),
            true, "00 00 00 01 00 00 00 01 80 00 00 00"},
        EncodeCase{"presentation",
                   v<K::Presentation>({qos::PresentationQosAccessScopeKind::Topic, true, true}),
                   false, "01 00 00 00 01 01 00 00"},
        EncodeCase{"history_keep_all",
                   v<K::HistoryQosPolicy>({qos::HistoryQosPolicyKind::keep_all(), false}), false,
                   "01 00 00 00 ff ff ff ff"},
        EncodeCase{
            "durability_service",
            v<K::DurabilityService>({{1, 0}, qos::HistoryQosPolicyKind::keep_all(), 1, 2, 3}),
            false,
            "01 00 00 00 00 00 00 00 01 00 00 00 ff ff ff ff 01 00 00 00 02 00 00 00 03 00 "
            "00 00"},
        EncodeCase{"data_representation",
                   v<K::DataRepresentation>({qos::DataRepresentationId::Xcdr2DataRepresentation}),
                   false, "01 00 00 00 02 00"},
        EncodeCase{"type_consistency",
                   v<K::TypeConsistencyEnforcement>(qos::TypeConsistencyEnforcementQosPolicy{}),
                   false, "01 00 01 01 00 00 00 00"},
        EncodeCase{"property_list", v<K::PropertyList>({{"k", "vv"}}), false,
                   "01 00 00 00 02 00 00 00 6b 00 00 00 03 00 00 00 76 76 00 00"},
        EncodeCase{"content_filter_property",
                   v<K::ContentFilterProperty>({"a", "b", "c", "d", {"e"}}), false,
                   "02 00 00 00 61 00 00 00 02 00 00 00 62 00 00 00 02 00 00 00 63 00 00 00 02 "
                   "00 00 00 64 00 00 00 01 00 00 00 02 00 00 00 65 00 00 00"},
        EncodeCase{"type_identifier_v1",
                   v<K::TypeIdentifierV1>(TypeIdentifier::complete(hash_of(1))), true,
                   "00 01 00 00 f2 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e"},
        EncodeCase{"user_data_owned", v<K::UserDataOwned>({9, 8}), true, "00 00 00 02 09 08"},
        EncodeCase{"status_info", v<K::StatusInfo>({3}), true, "00 00 00 03"},
        EncodeCase{"key_hash",
                   v<K::KeyHash>({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}), false,
                   "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10"},
        EncodeCase{"sentinel", ParameterValue(), false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// Type information has a fixed byte order that the list must not influence. Comparing both
// encodings with serialize_xcdr2() also shows that no header is put in front of it.
TEST(ValueBytes, TypeInformationIsLittleEndianInEitherList) {
  std::vector<std::uint8_t> le, be;
  ASSERT_TRUE(encode_parameter_value(v<K::TypeInformation>(type_information()), false, le));
  ASSERT_TRUE(encode_parameter_value(v<K::TypeInformation>(type_information()), true, be));
  EXPECT_EQ(le, type_information().serialize_xcdr2());
  EXPECT_EQ(le, be);
}

// One decoding case. The expectation holds either the value or, on the error side, the exact
// message text.
struct DecodeCase {
  const char* name;
  std::uint16_t pid;
  std::vector<std::uint8_t> bytes;
  tl::expected<ParameterValue, std::string> expected;
};

class LenientDecoding : public ::testing::TestWithParam<DecodeCase> {};

// All inputs are decoded as little-endian, so the table must be written in that order. Despite the
// name, the suite holds rejected inputs as well, and the expectation selects the branch.
TEST_P(LenientDecoding, GivesTheSpecifiedResult) {
  auto got = decode_parameter_value(false, GetParam().pid, GetParam().bytes);
  if (GetParam().expected) {
    ASSERT_TRUE(got) << got.error().to_string();
    EXPECT_EQ(*got, *GetParam().expected) << debug_string(*got);
  } else {
    ASSERT_FALSE(got) << debug_string(*got);
    // Every rejection in the table has this same kind, so only the text tells which check stopped
    // the decoding.
    EXPECT_EQ(got.error().kind(), serialize::SerializeError::Kind::DeserializationError);
    EXPECT_EQ(got.error().text(), GetParam().expected.error());
  }
}

// Builds 32-bit words in little-endian order: le({3}) gives 03 00 00 00. Content that is not made
// of whole words is added with cat().
std::vector<std::uint8_t> le(std::initializer_list<std::uint32_t> words) {
  Bytes b;
  for (auto w : words) b.u32(w);
  return b.data();
}

// Takes the first vector by value, so a temporary from le() can be extended in place. It adds no
// padding; cases that need alignment bytes spell them out.
std::vector<std::uint8_t> cat(std::vector<std::uint8_t> a, std::initializer_list<std::uint8_t> b) {
  a.insert(a.end(), b);
  return a;
}

// Wraps the text so that it lands on the error side of the expectation. A plain string would not
// say which side is meant.
tl::unexpected<std::string> fails(const char* text) { return tl::unexpected(std::string(text)); }

// Raw results view these, so they must outlive the table.
const std::vector<std::uint8_t> kSixBytes{1, 0, 1, 1, 1, 1};
// The parentheses matter: they give sixteen bytes of value 1, whereas braces would give a vector
// of just the two bytes 16 and 1.
const std::vector<std::uint8_t> kSixteenBytes(16, 1);

// The flag is true because the decoder sets it on every history policy it reads. The wire form has
// only two words, kind and depth, and so no place for the flag.
qos::HistoryQosPolicy keep_last(int depth) {
  return {qos::HistoryQosPolicyKind::keep_last(depth), true};
}

// Names tolerate a wrong length: 100 with four bytes present gives "abcd", and 2'000'000 gives a
// placeholder. Unknown kinds fall back to a default, yet a history depth of 4 is kept. Of the
// representation ids 2, 5 and 0 only 5 is dropped, and an odd last byte ends the list. Huge counts
// fail at the first missing element, not on the count itself. A property value "a\0b\0" loses only
// its last zero. Filter parameters lose a surrounding pair of quotes, so 'abc' becomes abc, but a
// lone quote stays.
INSTANTIATE_TEST_SUITE_P(
    Cases, LenientDecoding,
    ::testing::Values(
        DecodeCase{"name_of_huge_declared_length", 0x0005, le({2'000'000, 0x41414141}),
                   v<K::TopicName>("TRUNCATED_STRING")},
        DecodeCase{"name_shorter_than_declared", 0x0005, cat(le({100}), {'a', 'b', 'c', 'd'}),
                   v<K::TopicName>("abcd")},
        DecodeCase{"name_ends_at_first_zero", 0x0007, cat(le({8}), {'a', 'b', 'c', 0, 'x', 'y'}),
                   v<K::TypeName>("abc")},
        DecodeCase{"name_of_three_bytes", 0x0062, {3, 0, 0}, v<K::EntityName>("")},
        DecodeCase{"name_with_invalid_utf8", 0x0005, cat(le({3}), {'a', 0xff, 'b'}),
                   v<K::TopicName>("a\xef\xbf\xbd"
                                   "b")},
        DecodeCase{"durability_of_unknown_kind", 0x001d, le({7}),
                   v<K::Durability>(qos::DurabilityQosPolicyKind::Volatile)},
        DecodeCase{"history_of_unknown_kind", 0x0040, le({9, 4}),
                   v<K::HistoryQosPolicy>(keep_last(4))},
        DecodeCase{
            "durability_service_of_unknown_history_kind", 0x001e, le({0, 0, 9, 4, 1, 2, 3}),
            v<K::DurabilityService>({{0, 0}, qos::HistoryQosPolicyKind::keep_last(1), 1, 2, 3})},
        DecodeCase{"reliability_of_unknown_kind_is_best_effort", 0x001a, le({5, 0, 0}),
                   v<K::Reliability>({qos::ReliabilityQosPolicyKind::BestEffort, {0, 0}})},
        DecodeCase{"reliability_infinite", 0x001a, le({2, 0x7fffffff, 0xffffffff}),
                   v<K::Reliability>({qos::ReliabilityQosPolicyKind::Reliable,
                                      infrastructure::kDurationInfinite})},
        DecodeCase{"reliability_cut_short", 0x001a, le({2, 1}),
                   fails("insufficient data for u32: need 4 bytes, have 0")},
        DecodeCase{"vendor_id_of_two_bytes",
                   0x0016,
                   {1, 0xf0},
                   fails("Invalid vendor ID data: expected 4 bytes")},
        DecodeCase{"protocol_version_of_two_bytes", 0x0015, {2, 5}, v<K::ProtocolVersion>({2, 5})},
        DecodeCase{
            "protocol_version_of_one_byte", 0x0015, {2}, fails("Invalid protocol version data")},
        DecodeCase{"duration_cut_short",
                   0x0023,
                   {1, 0, 0, 0},
                   fails("Insufficient data for duration: need 8 bytes, got 4")},
        DecodeCase{"locator_cut_short", 0x0030, std::vector<std::uint8_t>(20, 0),
                   fails("Insufficient data for locator: need 24 bytes, got 20")},
        DecodeCase{"guid_cut_short", 0x005a, std::vector<std::uint8_t>(15, 0),
                   fails("Insufficient data for GUID: need 16 bytes, got 15")},
        DecodeCase{
            "count_cut_short", 0x0034, {1, 0}, fails("Invalid Manual Liveliness Count data")},
        DecodeCase{
            "expects_inline_qos_empty", 0x0043, {}, fails("Invalid expects inline QoS data")},
        DecodeCase{"expects_inline_qos_any_non_zero", 0x0043, {7}, v<K::ExpectsInlineQos>(true)},
        DecodeCase{"sentinel_with_bytes",
                   0x0001,
                   {0, 0, 0, 0},
                   fails("Invalid PID_SENTINEL: expected empty data, got 4 bytes")},
        DecodeCase{"representation_drops_unknown_ids", 0x0073, cat(le({3}), {2, 0, 5, 0, 0, 0}),
                   v<K::DataRepresentation>({qos::DataRepresentationId::Xcdr2DataRepresentation,
                                             qos::DataRepresentationId::XcdrDataRepresentation})},
        DecodeCase{"representation_stops_at_the_end", 0x0073, cat(le({1000}), {1, 0, 2}),
                   v<K::DataRepresentation>({qos::DataRepresentationId::XmlDataRepresentation})},
        DecodeCase{"representation_without_valid_ids", 0x0073, cat(le({1}), {5, 0}),
                   fails("No valid data representation IDs found")},
        DecodeCase{"type_consistency_of_six_bytes_is_raw", 0x0074, kSixBytes,
                   ParameterValue::unknown(kSixBytes)},
        DecodeCase{"octet_sequence_longer_than_data", 0x002c, cat(le({9}), {1, 2}),
                   fails("user_data: declared length 9 exceeds available data (2)")},
        DecodeCase{"octet_sequence_without_length",
                   0x002e,
                   {1, 2},
                   fails("topic_data: insufficient data for length field (need 4 bytes)")},
        DecodeCase{"partition_count_above_names", 0x0029,
                   cat(le({3, 2}), {'a', 0, 0, 0, 2, 0, 0, 0, 'b', 0, 0, 0}),
                   fails("insufficient data for u32: need 4 bytes, have 0")},
        DecodeCase{"partition_count_huge", 0x0029, le({0xffffffff, 1}),
                   fails("insufficient data for 1 bytes, have 0")},
        DecodeCase{"property_count_huge", 0x0059, le({0x40000000, 0}),
                   fails("insufficient data for u32: need 4 bytes, have 0")},
        DecodeCase{"property_text_loses_trailing_zeros", 0x0059,
                   cat(le({1, 7}), {'n', 'a', 'm', 'e', 0, 0, 0, 0, 4, 0, 0, 0, 'a', 0, 'b', 0}),
                   v<K::PropertyList>({{"name", std::string("a\0b", 3)}})},
        DecodeCase{"content_filter_quotes_are_removed", 0x0035,
                   cat(le({1, 0, 1, 0, 1, 0, 1, 0, 2, 5}),
                       {'\'', 'a', 'b', 'c', '\'', 0, 0, 0, 2, 0, 0, 0, '\'', 0, 0, 0}),
                   v<K::ContentFilterProperty>({"", "", "", "", {"abc", "'"}})},
        DecodeCase{"content_filter_without_parameters", 0x0035, le({1, 0, 1, 0, 1, 0, 1, 0}),
                   v<K::ContentFilterProperty>({})},
        DecodeCase{"content_filter_cut_in_a_field", 0x0035, le({1, 0, 1, 0, 9}),
                   fails("ContentFilterProperty: insufficient data for filter_class_name "
                         "(expected 9 bytes)")},
        DecodeCase{"content_filter_without_a_length", 0x0035, le({1, 0}),
                   fails("ContentFilterProperty: insufficient data for related_topic_name length")},
        DecodeCase{"key_hash_stays_raw", 0x0070, kSixteenBytes,
                   ParameterValue::unknown(kSixteenBytes)},
        DecodeCase{"writer_group_info", 0x0065, cat(le({7}), {1, 2, 3, 4, 5}),
                   v<K::WriterGroupInfo>({7, {some_bytes()}})}),
    [](const auto& info) { return std::string(info.param.name); });

// A value that fails to decode must not cost the reader the rest of the list. The partition
// announces three names and its 12 bytes hold one, so the value is rejected, but its declared
// length still leads to the next parameter. The result is the raw partition followed by the
// sentinel, two entries in all.
TEST(LenientDecoding, PartitionThatDoesNotDecodeIsKeptRawInTheList) {
  Bytes b;
  b.u16(0x0029).u16(12).u32(3).u32(1).raw({'a', 0, 0, 0}).raw({1, 0, 0, 0});
  auto read = parse_parameter_list(false, b.data());
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ((*read)[0].pid, 0x0029);
  EXPECT_EQ((*read)[0].value.kind(), K::Unknown);
}

// Covers the conversion between nanoseconds and fractions of 2^32, with the special values that
// must bypass the arithmetic.
TEST(WireDuration, ConvertsFractionsAndKeepsInfinity) {
  EXPECT_EQ(duration_to_wire({1, 500'000'000}), (types::RtpsDuration{1, 0x80000000}));
  EXPECT_EQ(duration_from_wire({1, 0x80000000}), (Duration{1, 500'000'000}));
  EXPECT_EQ(duration_to_wire(infrastructure::kDurationInfinite), types::kRtpsDurationInfinite);
  // Infinity is a pair of constants and not a converted number: the wire has 0xffffffff as its
  // fraction, while the in-memory form has 0x7fffffff nanoseconds.
  const Duration back = duration_from_wire(types::kRtpsDurationInfinite);
  EXPECT_EQ(back.sec, 0x7fffffff);
  EXPECT_EQ(back.nanosec, 0x7fffffffu);
  // A fraction of all ones is passed through unchanged in both directions, even with finite
  // seconds. On the way out it has to be recognised before whole seconds are carried, because
  // 0xffffffff ns holds four of them and would turn 5 seconds into 9.
  const Duration all_ones = duration_from_wire({5, 0xffffffff});
  EXPECT_EQ(all_ones.nanosec, 0xffffffffu);
  EXPECT_EQ(duration_to_wire({5, 0xffffffff}), (types::RtpsDuration{5, 0xffffffff}));
  // Whole seconds in the nanoseconds are carried before converting.
  EXPECT_EQ(duration_to_wire({0, 1'500'000'000}), (types::RtpsDuration{1, 0x80000000}));
  // The carry would push the seconds past their largest value, so the result becomes infinite and
  // does not wrap to a negative time.
  EXPECT_EQ(duration_to_wire({0x7fffffff, 1'000'000'000}), types::kRtpsDurationInfinite);
  // Both directions round down. A fraction of 1 is about 0.23 ns and becomes 0, while 1 ns is
  // about 4.29 fraction units and becomes 4. Very small durations therefore do not survive a round
  // trip.
  EXPECT_EQ(duration_from_wire({0, 1}).nanosec, 0u);
  EXPECT_EQ(duration_to_wire({0, 1}).fraction, 4u);
}

// The fallback chains of the type description ids, each reader made to succeed and to fail.
class TypeChains : public ::testing::Test {
 protected:
  // Puts a four-byte encapsulation header in front of a body: a zero, the representation id and
  // two zero option bytes. The default id 0x01 means little-endian CDR.
  static std::vector<std::uint8_t> with_header(std::vector<std::uint8_t> body,
                                               std::uint8_t id = 0x01) {
    body.insert(body.begin(), {0x00, id, 0x00, 0x00});
    return body;
  }
  // The plain form: each identifier, its size and its dependency count, little-endian. The
  // sizes are not zero, so that an empty minimal identifier does not look like a header.
  static std::vector<std::uint8_t> plain(const TypeIdentifier& minimal,
                                         const TypeIdentifier& complete) {
    std::vector<std::uint8_t> out;
    for (const auto* id : {&minimal, &complete}) {
      id->serialize(out);
      // The first four bytes are the size 0x20 and the last four a dependency count of zero. They
      // follow the identifier directly, with no alignment padding. The TypeInformation test
      // expects this same size, so the two must change together.
      out.insert(out.end(), {0x20, 0, 0, 0, 0, 0, 0, 0});
    }
    return out;
  }
  // Uses EXPECT because an ASSERT returns without a value and cannot be used in a function that
  // returns one. On failure the caller gets a sentinel value, which then fails its own comparison
  // too. A raw result can view `bytes`, so keep the argument alive while the result is in use.
  static ParameterValue decode(std::uint16_t pid, const std::vector<std::uint8_t>& bytes) {
    auto got = decode_parameter_value(false, pid, bytes);
    EXPECT_TRUE(got);
    return got ? *got : ParameterValue();
  }
};

// Tries the readers in turn: an identifier behind a header, then plain type information, then the
// raw bytes.
TEST_F(TypeChains, TypeIdentifierV1) {
  const auto complete = TypeIdentifier::complete(hash_of(3));
  const auto minimal = TypeIdentifier::minimal(hash_of(4));
  std::vector<std::uint8_t> id_bytes;
  complete.serialize(id_bytes);
  EXPECT_EQ(decode(0x0069, with_header(id_bytes)), v<K::TypeIdentifierV1>(complete));
  // A header whose identifier does not decode: the plain type information is tried next.
  const TypeIdentifier none;
  // With both identifiers present the minimal one wins. The complete one is used only when the
  // minimal one is empty, as the next check shows.
  EXPECT_EQ(decode(0x0069, plain(minimal, complete)), v<K::TypeIdentifierV1>(minimal));
  EXPECT_EQ(decode(0x0069, plain(none, complete)), v<K::TypeIdentifierV1>(complete));
  // The header is valid but the body suits no reader. The raw result must keep the whole input,
  // header included, so that nothing is lost if it is passed on.
  const auto garbage = with_header({0xee, 1, 2});
  EXPECT_EQ(decode(0x0069, garbage), ParameterValue::unknown(garbage));
}

// The same id can carry a current object with or without its header, or a legacy object, and the
// kind of the result tells which reader accepted it.
TEST_F(TypeChains, TypeObject) {
  const auto object = minimal_struct();
  const auto with = object.serialize();
  EXPECT_EQ(decode(0x0072, with), v<K::TypeObject>(object));
  EXPECT_EQ(decode(0x0072, object.serialize_without_header()), v<K::TypeObject>(object));
  // A header of another representation in front of a bare object: read after the header.
  auto other_header = object.serialize_without_header();
  other_header.insert(other_header.begin(), {0x00, 0x03, 0x00, 0x00});
  EXPECT_EQ(decode(0x0072, other_header), v<K::TypeObject>(object));
  // The current reader has to reject these bytes before the legacy one gets its turn. Checking for
  // a type name shows that the content was really read and not just labelled.
  auto legacy = decode(0x0072, kTypeObjectV1Bytes);
  ASSERT_EQ(legacy.kind(), K::TypeObjectV1);
  EXPECT_THAT(legacy.get_if<K::TypeObjectV1>()->type_names, ::testing::Contains("MyType"));
  // A good header followed by a single byte is too short for any of the readers, so the chain runs
  // to its raw end.
  const std::vector<std::uint8_t> garbage{0x00, 0x01, 0x00, 0x00, 0xf1};
  EXPECT_EQ(decode(0x0072, garbage), ParameterValue::unknown(garbage));
}

// Type information is accepted bare, behind a header or in the plain form. Each input must give an
// equal value, whichever reader handled it.
TEST_F(TypeChains, TypeInformation) {
  const auto info = type_information();
  EXPECT_EQ(decode(0x0075, info.serialize_xcdr2()), v<K::TypeInformation>(info));
  EXPECT_EQ(decode(0x0075, with_header(info.serialize_xcdr2())), v<K::TypeInformation>(info));
  // Mirrors what plain() writes: size 0x20 for both halves and no dependencies. type_information()
  // cannot be reused here, because its sizes differ and it has a dependency.
  xtypes::TypeInformation flat;
  flat.minimal.typeid_with_size.type_id = TypeIdentifier::minimal(hash_of(7));
  flat.minimal.typeid_with_size.typeobject_serialized_size = 0x20;
  flat.complete.typeid_with_size.type_id = TypeIdentifier::complete(hash_of(8));
  flat.complete.typeid_with_size.typeobject_serialized_size = 0x20;
  EXPECT_EQ(decode(0x0075, plain(flat.minimal.typeid_with_size.type_id,
                                 flat.complete.typeid_with_size.type_id)),
            v<K::TypeInformation>(flat));
  const std::vector<std::uint8_t> garbage{0xee, 0xee, 0xee};
  EXPECT_EQ(decode(0x0075, garbage), ParameterValue::unknown(garbage));
}

// These strings appear in failure messages through PrintTo, so the format is pinned exactly. The
// kind comes first, with the payload in parentheses.
TEST(ValueDebug, NamesTheKindAndShowsThePayload) {
  EXPECT_EQ(debug_string(ParameterValue()), "Sentinel");
  EXPECT_EQ(debug_string(v<K::Durability>(qos::DurabilityQosPolicyKind::Volatile)),
            "Durability(DurabilityQosPolicy { kind: Volatile })");
  EXPECT_EQ(debug_string(v<K::StatusInfo>({3})), "StatusInfo(StatusInfo(3))");
  // Wire durations print their stored units without conversion, so the 2 here is a fraction and
  // not nanoseconds.
  EXPECT_EQ(debug_string(v<K::Deadline>({1, 2})),
            "Deadline(RtpsDuration { seconds: 1, fraction: 2 })");
  // A quote inside a string is printed with a backslash, which keeps the end of the text
  // unambiguous.
  EXPECT_EQ(debug_string(v<K::TopicName>("a\"b")), "TopicName(\"a\\\"b\")");
  EXPECT_EQ(debug_string(v<K::WriterGroupInfo>({1, {some_bytes()}})),
            "WriterGroupInfo(GroupInfo { group_entity_id: 1, group_data: [1, 2, 3, 4, 5] })");
  // Only the beginning is compared, because the rest spells out the hashes and sizes of the
  // sample.
  EXPECT_THAT(debug_string(v<K::TypeInformation>(type_information())),
              ::testing::StartsWith("TypeInformation(TypeInformation { minimal: "));
  // A bare payload prints without the kind around it, unlike the wrapped value above. The two
  // flags combine to 3, so both are shown to be separate bits.
  EXPECT_EQ(debug_string(StatusInfo{StatusInfo::kDisposed | StatusInfo::kUnregistered}),
            "StatusInfo(3)");
}

}  // namespace
}  // namespace zorvane::builtin::parameter_list
