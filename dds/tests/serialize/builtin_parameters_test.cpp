// Discovery records through parameter lists: the fixed publication and SPDP lists byte for
// byte, decoding them back, and the precedence rules of repeated and type parameters.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builtin/parameter_list/builtin_parameters.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/parameter_list/spdp_parameter_list.hpp"
#include "common/child_process.hpp"
#include "common/log.hpp"
#include "common/log_lines.hpp"
#include "serialize/cdr_test_util.hpp"
#include "serialize/parameter_test_util.hpp"

namespace zorvane::builtin::parameter_list {
namespace {

namespace qos = infrastructure::qos;
using serialize::cdr::test::Bytes;
using serialize::cdr::test::hex;
using K = ParameterValueKind;
using types::Guid;
using types::Locator;
using xtypes::TypeIdentifier;

// The prefix is twelve rising bytes: guid(0x01, 0x03) is 01 to 0c, then 00 00 01 and kind 03.
// guid_bytes has to spell the same pattern.
Guid guid(std::uint8_t first, std::uint8_t kind) {
  Guid g;
  for (std::size_t i = 0; i < 12; ++i) g.prefix[i] = static_cast<std::uint8_t>(first + i);
  g.entity_id = {{0x00, 0x00, 0x01}, {kind}};
  return g;
}

xtypes::EquivalenceHash hash() {
  xtypes::EquivalenceHash h{};
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(0xa0 + i);
  return h;
}

// Appends the 16 bytes that guid() with the same arguments has on the wire. The caller writes the
// parameter id and length first, and gets the builder back to go on chaining.
Bytes& guid_bytes(Bytes& b, std::uint8_t first, std::uint8_t kind) {
  for (std::uint8_t i = 0; i < 12; ++i) b.u8(static_cast<std::uint8_t>(first + i));
  return b.raw({0x00, 0x00, 0x01, kind});
}

// The bytes a0 to ad, the same as hash() fills in; the two must change together.
Bytes& hash_bytes(Bytes& b) {
  for (std::uint8_t i = 0; i < 14; ++i) b.u8(static_cast<std::uint8_t>(0xa0 + i));
  return b;
}

// A 24-byte value: kind 1, the port, then a 16-byte address with the IPv4 bytes in its last four
// places. Kind and port follow the builder's byte order, while the address does not.
Bytes& locator_bytes(Bytes& b, std::uint32_t port, std::initializer_list<std::uint8_t> ipv4) {
  return b.u32(1).u32(port).zeros(12).raw(ipv4);
}

// A publication record with every field that is written.
BuiltinParameters full_publication() {
  // Paired value by value with full_publication_bytes(), so a change here needs one there. The
  // keys and the type information stay unset, because the decode test has to add them itself.
  BuiltinParameters p;
  p.endpoint_guid = guid(0x01, 0x03);
  p.participant_guid = guid(0x01, 0xc1);
  p.topic_name = "Square";
  p.type_name = "ShapeType";
  p.durability = qos::DurabilityQosPolicyKind::TransientLocal;
  p.durability_service = {{1, 500'000'000}, qos::HistoryQosPolicyKind::keep_last(5), 100, 10, 50};
  p.deadline = infrastructure::Duration{1, 500'000'000};
  p.latency_budget = infrastructure::Duration{0, 0};
  p.liveliness = {qos::LivelinessQosPolicyKind::ManualByParticipant, {2, 0}};
  p.reliability = {qos::ReliabilityQosPolicyKind::Reliable, infrastructure::kDurationInfinite};
  p.lifespan = infrastructure::kDurationInfinite;
  p.user_data = std::vector<std::uint8_t>{1, 2, 3};
  p.ownership = qos::OwnershipQosPolicyKind::Exclusive;
  p.ownership_strength = 10;
  p.destination_order = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
  p.presentation = {qos::PresentationQosAccessScopeKind::Topic, true, false};
  p.partition = std::vector<std::string>{"A", "BC"};
  p.topic_data = std::vector<std::uint8_t>{7, 8};
  // Present but empty, which differs from absent: it must still produce parameter 19, with length
  // 4 and a count of zero.
  p.group_data = std::vector<std::uint8_t>{};
  p.time_based_filter = infrastructure::Duration{0, 250'000'000};
  p.history = qos::HistoryQosPolicy{qos::HistoryQosPolicyKind::keep_last(5), true};
  p.resource_limits = {100, -1, 10};
  p.transport_priority = 3;
  p.key_hash = KeyHash{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  p.max_serialized_size = 256;
  p.unicast_locator_list = {Locator::from_ipv4(1, {10, 0, 0, 1}, 7400),
                            Locator::from_ipv4(1, {10, 0, 0, 2}, 7401)};
  p.multicast_locator_list = {Locator::from_ipv4(1, {239, 255, 0, 1}, 7401)};
  p.representation = std::vector{qos::DataRepresentationId::Xcdr2DataRepresentation};
  p.type_identifier = TypeIdentifier::complete(hash());
  p.type_consistency = qos::TypeConsistencyEnforcementQosPolicy{};
  return p;
}

// Each line holds a parameter id, a length and the value. The length includes the padding that
// brings the value to a multiple of four. The list starts with a four-byte encapsulation header
// for little-endian parameter lists and ends with the sentinel.
std::vector<std::uint8_t> full_publication_bytes() {
  Bytes b;
  b.raw({0x00, 0x03, 0x00, 0x00});
  guid_bytes(b.u16(0x005a).u16(16), 0x01, 0x03);                                        // 1
  guid_bytes(b.u16(0x0050).u16(16), 0x01, 0xc1);                                        // 2
  // The string length counts the terminator: 6 + 1 = 7. With its own four bytes that makes 11,
  // padded to 12, so the two zeros are the terminator and one byte of padding.
  b.u16(0x0005).u16(12).u32(7).text("Square").zeros(2);                                 // 3
  // 9 characters and the terminator make 10; 4 + 10 = 14 is padded to 16. The three zeros are the
  // terminator and two bytes of padding.
  b.u16(0x0007).u16(16).u32(10).text("ShapeType").zeros(3);                             // 4
  b.u16(0x001d).u16(4).u32(1);                                                          // 5
  // Nanoseconds travel as a fraction of 2^32: 500'000'000 ns is half a second, hence 0x80000000.
  // Seven words give the length 28.
  b.u16(0x001e).u16(28).u32(1).u32(0x80000000).u32(0).u32(5).u32(100).u32(10).u32(50);  // 6
  b.u16(0x0023).u16(8).u32(1).u32(0x80000000);                                          // 7
  b.u16(0x0027).u16(8).u32(0).u32(0);                                                   // 8
  b.u16(0x001b).u16(12).u32(1).u32(2).u32(0);                                           // 9
  // An infinite duration has its own pattern, 0x7fffffff seconds with fraction 0xffffffff, and is
  // not converted from nanoseconds.
  b.u16(0x001a).u16(12).u32(2).u32(0x7fffffff).u32(0xffffffff);                         // 10
  b.u16(0x002b).u16(8).u32(0x7fffffff).u32(0xffffffff);                                 // 11
  // The count stays 3 while the parameter length is 8, so a reader learns the real size from the
  // count and not from the length.
  b.u16(0x002c).u16(8).u32(3).raw({1, 2, 3}).zeros(1);                                  // 12
  b.u16(0x001f).u16(4).u32(1);                                                          // 13
  b.u16(0x0006).u16(4).u32(10);                                                         // 14
  b.u16(0x0025).u16(4).u32(1);                                                          // 15
  // The two flags take one byte each, here 1 and 0, and two bytes of padding follow them.
  b.u16(0x0021).u16(8).u32(1).raw({1, 0, 0, 0});                                        // 16
  // Each string is padded before the next length: 4 for the count, 4 + 2 + 2 for "A" and 4 + 3 + 1
  // for "BC" make 20.
  b.u16(0x0029).u16(20).u32(2).u32(2).text("A").zeros(3).u32(3).text("BC").zeros(2);    // 17
  b.u16(0x002e).u16(8).u32(2).raw({7, 8}).zeros(2);                                     // 18
  b.u16(0x002d).u16(4).u32(0);                                                          // 19
  // 250'000'000 ns is a quarter of a second, and a quarter of 2^32 is 0x40000000.
  b.u16(0x0004).u16(8).u32(0).u32(0x40000000);                                          // 20
  b.u16(0x0040).u16(8).u32(0).u32(5);                                                   // 21
  // The limit of -1 is written in two's complement as 0xffffffff.
  b.u16(0x0041).u16(12).u32(100).u32(0xffffffff).u32(10);                               // 22
  b.u16(0x0049).u16(4).u32(3);                                                          // 23
  b.u16(0x0070).u16(16).raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});   // 24
  b.u16(0x0060).u16(4).u32(256);                                                        // 25
  // A locator list has no count of its own. Each locator is a parameter under the same id, so the
  // two lines together are item 26.
  locator_bytes(b.u16(0x002f).u16(24), 7400, {10, 0, 0, 1});                            // 26
  locator_bytes(b.u16(0x002f).u16(24), 7401, {10, 0, 0, 2});
  locator_bytes(b.u16(0x0030).u16(24), 7401, {239, 255, 0, 1});  // 27
  b.u16(0x0073).u16(8).u32(1).u16(2).zeros(2);                   // 28
  // 29: type information made from the complete identifier; a hash has no legacy identifier.
  b.u16(0x0075).u16(80).u32(76);
  // The side without an identifier is written too. Its 24 bytes are a size of 8, an empty
  // identifier padded to four, a zero size, a zero count, and an empty sequence with its own size
  // of 4.
  b.raw({0x01, 0x10, 0x00, 0x50}).u32(24).u32(8).zeros(4).u32(0).u32(0).u32(4).u32(0);
  // The complete side. Its inner size of 20 covers the kind byte 0xf2, 14 hash bytes, one byte of
  // padding and a four-byte size. Both sides with their 8-byte headers make 32 + 44 = 76, and the
  // leading size word brings the parameter to 80.
  b.raw({0x02, 0x10, 0x00, 0x50}).u32(36).u32(20).u8(0xf2);
  hash_bytes(b).zeros(1).u32(0).u32(0).u32(4).u32(0);
  b.u16(0x0074).u16(8).raw({1, 0, 1, 1, 0, 0, 0, 0});  // 30
  // The sentinel, id 1 with length 0, closes the list.
  return b.raw({1, 0, 0, 0}).data();
}

// Pins the order as well as the values: two parameters that changed places would fail here, even
// though a decoder could still read them.
TEST(BuiltinParametersGolden, PublicationListInTheFixedOrder) {
  EXPECT_EQ(hex(*full_publication().to_parameter_list()), hex(full_publication_bytes()));
}

// Decoding fills in more than full_publication() sets, so the expected record is completed before
// the comparison. Encoding both again shows that the derived fields do not change the bytes.
TEST(BuiltinParametersGolden, PublicationListDecodesToTheSameRecord) {
  auto decoded = BuiltinParameters::from_parameter_list(full_publication_bytes());
  ASSERT_TRUE(decoded) << decoded.error().text();
  BuiltinParameters expected = full_publication();
  // The key hash is kept as sent; keys come from the GUIDs.
  expected.key = BuiltinTopicKey::from_guid(*expected.endpoint_guid);
  expected.participant_key = BuiltinTopicKey::from_guid(*expected.participant_guid);
  // Filled from parameter 29. The minimal side stays at its default, since just the complete
  // identifier was sent.
  xtypes::TypeInformation info;
  info.complete.typeid_with_size.type_id = TypeIdentifier::complete(hash());
  expected.type_information = info;
  EXPECT_TRUE(*decoded == expected);
  EXPECT_EQ(hex(*decoded->to_parameter_list()), hex(*expected.to_parameter_list()));
}

// Makes the big-endian input by parsing the fixed list and writing it out again in the other
// order. The two payloads must then decode to equal records.
TEST(BuiltinParametersGolden, BigEndianPeerIsReadInItsOwnOrder) {
  // The list borrows from the payload, which must outlive it.
  const auto payload = full_publication_bytes();
  auto little = parse_pl_cdr_payload(payload);
  ASSERT_TRUE(little);
  // Here true selects big-endian. serialize_minimal_spdp_parameter_list has the opposite sense,
  // where true gives little-endian.
  auto big = serialize_parameter_list(true, *little);
  ASSERT_TRUE(big) << big.error().text();
  auto from_big = BuiltinParameters::from_parameter_list(*big);
  auto from_little = BuiltinParameters::from_parameter_list(payload);
  ASSERT_TRUE(from_big);
  // These checks on single fields keep the final comparison from passing on two records that are
  // equally empty.
  EXPECT_TRUE(from_big->endpoint_guid.has_value());
  EXPECT_EQ(from_big->topic_name, "Square");
  EXPECT_EQ(from_big->unicast_locator_list.size(), 2u);
  EXPECT_TRUE(*from_big == *from_little);
}

const Guid kParticipant = guid(0x01, 0xc1);

// Each locator comes with the parameter id it is to be sent under. The test expects this order on
// the wire, 0x0032 before 0x0031.
std::vector<AnnouncedLocator> spdp_locators() {
  return {{0x0032, Locator::from_ipv4(1, {192, 168, 1, 5}, 7410)},
          {0x0031, Locator::from_ipv4(1, {192, 168, 1, 5}, 7411)}};
}

// The six parameters that open both the full and the minimal list. The builder brings its own byte
// order, so one function serves both. The 32-bit words turn round with it, while the version and
// vendor bytes stay as they are. The value 100 is not passed by the tests; the serializer supplies
// it.
Bytes spdp_head_bytes(Bytes b) {
  b.u16(0x0015).u16(4).raw({0x02, 0x05, 0x00, 0x00});
  b.u16(0x0016).u16(4).raw({0x01, 0xf0, 0x00, 0x00});
  b.u16(0x000f).u16(4).u32(7);
  guid_bytes(b.u16(0x0050).u16(16), 0x01, 0xc1);
  b.u16(0x0002).u16(8).u32(100).u32(0);
  b.u16(0x0058).u16(4).u32(0x0000fc3f);
  return b;
}

TEST(SpdpGolden, FullList) {
  const std::vector<std::uint8_t> user_data{0xaa, 0xbb, 0xcc};
  auto bytes = serialize_spdp_parameter_list(7, kParticipant, {0x01, 0xf0}, "p1", spdp_locators(),
                                             user_data, 65536);
  ASSERT_TRUE(bytes) << bytes.error().text();
  Bytes expected;
  // raw() returns a reference to `expected`, so its bytes are moved into the by-value parameter
  // and the extended builder is assigned back.
  expected = spdp_head_bytes(std::move(expected.raw({0x00, 0x03, 0x00, 0x00})));
  expected.u16(0x0062).u16(8).u32(3).text("p1").zeros(2);
  locator_bytes(expected.u16(0x0032).u16(24), 7410, {192, 168, 1, 5});
  locator_bytes(expected.u16(0x0031).u16(24), 7411, {192, 168, 1, 5});
  expected.u16(0x002c).u16(8).u32(3).raw({0xaa, 0xbb, 0xcc, 0x00});
  // The buffer size, 65536, goes last under an id from the vendor-specific range, followed by the
  // sentinel.
  expected.u16(0x8001).u16(4).u32(65536).raw({1, 0, 0, 0});
  EXPECT_EQ(hex(*bytes), hex(expected.data()));

  // Our own vendor id, so the receive buffer size decodes as well.
  auto read = parse_pl_cdr_payload(*bytes);
  ASSERT_TRUE(read);
  // Six head parameters, the name, two locators, the user data, the buffer size and the sentinel,
  // which counts as an entry. The indexes below follow this order.
  ASSERT_EQ(read->size(), 12u);
  EXPECT_EQ(*(*read)[1].value.get_if<K::VendorId>(), (types::VendorId{0x01, 0xf0}));
  EXPECT_EQ(*(*read)[3].value.get_if<K::ParticipantGuid>(), kParticipant);
  EXPECT_EQ(*(*read)[6].value.get_if<K::EntityName>(), "p1");
  EXPECT_EQ((*read)[7].pid, 0x0032);
  EXPECT_EQ(*(*read)[8].value.get_if<K::Locator>(), spdp_locators()[1].second);
  // The value has three bytes again: the padding byte on the wire is dropped by means of the
  // count.
  EXPECT_TRUE(std::ranges::equal((*read)[9].value.get_if<K::UserData>()->bytes, user_data));
  EXPECT_EQ(*(*read)[10].value.get_if<K::ReceiveBufferSize>(), 65536u);
}

// The minimal list is the common head and the sentinel, with no name, locators or user data.
TEST(SpdpGolden, MinimalListInBothByteOrders) {
  auto little = serialize_minimal_spdp_parameter_list(7, kParticipant, {0x01, 0xf0}, true);
  Bytes expected;
  expected = spdp_head_bytes(std::move(expected.raw({0x00, 0x03, 0x00, 0x00})));
  EXPECT_EQ(hex(*little), hex(expected.raw({1, 0, 0, 0}).data()));

  auto big = serialize_minimal_spdp_parameter_list(7, kParticipant, {0x01, 0xf0}, false);
  // Only u16 and u32 obey the builder's order. The encapsulation header and the sentinel are raw
  // bytes, so their big-endian forms are spelled out by hand.
  Bytes be(false);
  be = spdp_head_bytes(std::move(be.raw({0x00, 0x02, 0x00, 0x00})));
  EXPECT_EQ(hex(*big), hex(be.raw({0, 1, 0, 0}).data()));
  // Parsed values no longer depend on the byte order of their payload, so the two lists compare
  // equal.
  EXPECT_EQ(parse_pl_cdr_payload(*big), parse_pl_cdr_payload(*little));
}

// Length 4 holds just the zero count, and the sentinel follows. The key passed in does not show up
// in the bytes.
TEST(ParticipantData, EmptyUserDataIsStillWritten) {
  auto bytes = participant_data_parameter_list(BuiltinTopicKey{{1, 2, 3}}, {});
  EXPECT_EQ(hex(*bytes), "00 03 00 00 2c 00 04 00 00 00 00 00 01 00 00 00");
}

// One little-endian payload from (id, value bytes) pairs; values are padded, lengths not.
std::vector<std::uint8_t> payload(
    std::initializer_list<std::pair<std::uint16_t, std::vector<std::uint8_t>>> parameters) {
  Bytes b;
  b.raw({0x00, 0x03, 0x00, 0x00});
  for (const auto& [id, value] : parameters) {
    b.u16(id).u16(static_cast<std::uint16_t>(value.size()));
    for (auto byte : value) b.u8(byte);
    // The outer remainder keeps a value that already fits from gaining four bytes: size 4 gives 0,
    // and size 2 gives 2.
    b.zeros((4 - value.size() % 4) % 4);
  }
  return b.raw({1, 0, 0, 0}).data();
}

// The length is fixed at 4, so `text` must have exactly three characters. With the terminator they
// fill one word and need no padding.
std::vector<std::uint8_t> name(const char* text) {
  Bytes b;
  b.u32(4).text(text).zeros(1);
  return b.data();
}

std::vector<std::uint8_t> locator(std::uint32_t port) {
  Bytes b;
  locator_bytes(b, port, {127, 0, 0, 1});
  return b.data();
}

// A repeated single field takes the last value, so "two" replaces "one". Locators are appended in
// the order they arrive, and the other locator parameter goes to a list of its own.
TEST(BuiltinParametersDecode, RepeatedParameters) {
  auto only_topic = BuiltinParameters::from_parameter_list(payload({{0x0005, name("abc")}}));
  BuiltinParameters expected;
  expected.topic_name = "abc";
  EXPECT_TRUE(*only_topic == expected);

  auto repeated = BuiltinParameters::from_parameter_list(payload({{0x0005, name("one")},
                                                                  {0x002f, locator(1)},
                                                                  {0x0005, name("two")},
                                                                  {0x002f, locator(2)},
                                                                  {0x0030, locator(3)}}));
  EXPECT_EQ(repeated->topic_name, "two");
  ASSERT_EQ(repeated->unicast_locator_list.size(), 2u);
  EXPECT_EQ(repeated->unicast_locator_list[0].port, 1u);
  EXPECT_EQ(repeated->unicast_locator_list[1].port, 2u);
  EXPECT_EQ(repeated->multicast_locator_list.size(), 1u);

  // A malformed parameter is skipped; the earlier value of the field stays.
  auto malformed = BuiltinParameters::from_parameter_list(
      payload({{0x0040, {0, 0, 0, 0, 5, 0, 0, 0}}, {0x0040, {1, 0}}, {0x002f, {1, 0, 0, 0}}}));
  // The second history has 2 bytes where 8 are needed, so the depth of 5 from the first one stays.
  // The locator has 4 bytes of its 24, so nothing is appended.
  EXPECT_EQ(malformed->history->kind, qos::HistoryQosPolicyKind::keep_last(5));
  EXPECT_TRUE(malformed->unicast_locator_list.empty());
}

// A value is stored when its kind fits its parameter id. The first two calls swap the kinds of
// topic name and durability, and both are dropped. The key hash matches its id and is the one
// change to the record.
TEST(BuiltinParametersDecode, AValueOfAnotherKindIsIgnored) {
  BuiltinParameters record;
  record.apply_parameter(
      {0x0005, ParameterValue::make<K::Durability>(qos::DurabilityQosPolicyKind::Transient)});
  record.apply_parameter({0x001d, ParameterValue::make<K::TopicName>("x")});
  record.apply_parameter({0x0070, ParameterValue::make<K::KeyHash>(KeyHash{7})});
  record.apply_parameter({0x0072, ParameterValue::make<K::TypeObjectV1>({})});
  BuiltinParameters expected;
  expected.key_hash = KeyHash{7};
  EXPECT_TRUE(record == expected);
}

// Each four prefix bytes form one word with the first byte on top, whatever the host's order: 01
// 02 03 04 becomes 0x01020304. The entity id is set to other values to show that it takes no part.
TEST(BuiltinParametersDecode, KeysComeFromThePrefixBigEndian) {
  Guid g;
  for (std::size_t i = 0; i < 12; ++i) g.prefix[i] = static_cast<std::uint8_t>(i + 1);
  g.entity_id = {{0xaa, 0xbb, 0xcc}, {0xdd}};
  const auto key = BuiltinTopicKey::from_guid(g);
  EXPECT_EQ(key.value, (std::array<std::uint32_t, 3>{0x01020304, 0x05060708, 0x090a0b0c}));
}

// Builds the two parameters that can carry a type identifier. Both identifiers use the same hash
// and differ in being complete or minimal, so the decoded one tells which parameter it came from.
class TypeParameterOrder : public ::testing::Test {
 protected:
  static std::vector<std::uint8_t> legacy_id(const TypeIdentifier& id) {
    // The legacy value starts with an encapsulation header of its own, inside the parameter,
    // before the identifier's bytes.
    std::vector<std::uint8_t> out{0x00, 0x01, 0x00, 0x00};
    id.serialize(out);
    return out;
  }
  // Sets the complete side alone. Given an empty identifier, it yields a type information with
  // nothing usable on either side.
  static std::vector<std::uint8_t> information(const TypeIdentifier& complete) {
    xtypes::TypeInformation info;
    info.complete.typeid_with_size.type_id = complete;
    return info.serialize_xcdr2();
  }
  const TypeIdentifier from_info_ = TypeIdentifier::complete(hash());
  const TypeIdentifier legacy_ = TypeIdentifier::minimal(hash());
};

// Were the last parameter to win, as with a topic name, the first list would end with the legacy
// identifier. Both orders are tried because the type information has to win in each.
TEST_F(TypeParameterOrder, TypeInformationWinsInEitherOrder) {
  auto info_first = BuiltinParameters::from_parameter_list(
      payload({{0x0075, information(from_info_)}, {0x0069, legacy_id(legacy_)}}));
  EXPECT_EQ(info_first->type_identifier, from_info_);
  auto legacy_first = BuiltinParameters::from_parameter_list(
      payload({{0x0069, legacy_id(legacy_)}, {0x0075, information(from_info_)}}));
  EXPECT_EQ(legacy_first->type_identifier, from_info_);
  EXPECT_TRUE(legacy_first->type_information.has_value());
}

// Among legacy parameters the first usable one counts, unlike a repeated topic name. The empty
// identifier is passed over, the minimal one is kept, and the complete one that follows does not
// replace it.
TEST_F(TypeParameterOrder, LegacyIdentifiersFirstUsableOneWins) {
  auto decoded =
      BuiltinParameters::from_parameter_list(payload({{0x0069, legacy_id(TypeIdentifier())},
                                                      {0x0069, legacy_id(legacy_)},
                                                      {0x0069, legacy_id(from_info_)}}));
  EXPECT_EQ(decoded->type_identifier, legacy_);
  // A type information with two empty identifiers leaves the identifier alone.
  auto empty_info = BuiltinParameters::from_parameter_list(
      payload({{0x0069, legacy_id(legacy_)}, {0x0075, information(TypeIdentifier())}}));
  EXPECT_EQ(empty_info->type_identifier, legacy_);
  // Written again, the hash the information lacks keeps its legacy parameter.
  auto again = BuiltinParameters::from_parameter_list(*empty_info->to_parameter_list());
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->type_identifier, legacy_);
}

// The counterpart of the complete identifier in the full record: a minimal one goes to the minimal
// side, and the complete side is left empty.
TEST(BuiltinParametersEncode, TypeInformationMadeFromAMinimalIdentifier) {
  BuiltinParameters p;
  p.type_identifier = TypeIdentifier::minimal(hash());
  const auto bytes = p.to_parameter_list();
  auto read = parse_pl_cdr_payload(*bytes);
  // The type information and the sentinel: a hash has no legacy identifier.
  ASSERT_EQ(read->size(), 2u);
  const auto* info = (*read)[0].value.get_if<K::TypeInformation>();
  // get_if gives null when the entry holds another kind, so the test stops here before using the
  // pointer.
  ASSERT_NE(info, nullptr);
  EXPECT_EQ(info->minimal.typeid_with_size.type_id, *p.type_identifier);
  EXPECT_EQ(info->complete.typeid_with_size.type_id.kind(), TypeIdentifier::Kind::None);
}

// An empty list is not sent as a zero count. The value is a count of 1, the 16-bit id 0 and two
// bytes of padding, which makes the length 8.
TEST(BuiltinParametersEncode, EmptyRepresentationIsWrittenAsXcdr) {
  BuiltinParameters p;
  p.representation = std::vector<qos::DataRepresentationId>{};
  EXPECT_EQ(hex(*p.to_parameter_list()),
            "00 03 00 00 73 00 08 00 01 00 00 00 00 00 00 00 01 00 00 00");
}

// The length field has 16 bits, and 70000 bytes plus the four-byte count are 70004. The result
// still holds a value, an empty buffer, so callers have to look at its size as well as for an
// error.
TEST(BuiltinParametersEncode, FailureIsLoggedAndGivesAnEmptyBuffer) {
  zorvane::test_support::TempDir dir;
  // Logging is set up in a child process, which keeps it out of the other tests and lets its
  // console output be captured.
  auto r = zorvane::test_support::run_in_child({{"ZORVANE_LOG_TYPE", "console"}}, dir.path(), [] {
    common::init_logging();
    BuiltinParameters p;
    p.user_data = std::vector<std::uint8_t>(70000, 1);
    auto bytes = p.to_parameter_list();
    return std::string(bytes && bytes->empty() ? "empty" : "not empty");
  });
  EXPECT_EQ(r.report, "empty");
  auto lines = zorvane::test_support::parse_log_text(r.out);
  ASSERT_EQ(lines.size(), 1u) << r.out;
  EXPECT_EQ(lines[0].level, "ERROR");
  EXPECT_EQ(lines[0].target, "zorvane::serialize::pl_cdr::pl_cdr_serialize");
  EXPECT_EQ(lines[0].message,
            "Serialization error: Parameter 0x002C exceeds maximum allowed length: 70004 bytes");
}

}  // namespace
}  // namespace zorvane::builtin::parameter_list
