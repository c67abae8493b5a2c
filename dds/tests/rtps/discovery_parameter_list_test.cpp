// Publication, subscription and topic data as SEDP parameter lists: which parameters are
// written and in which order, the bytes of one announcement, and what received lists decode to
// in either byte order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "builtin/topic/publication_builtin_topic_data.hpp"
#include "builtin/topic/subscription_builtin_topic_data.hpp"
#include "builtin/topic/topic_builtin_topic_data.hpp"
#include "rtps/builtin/data/discovered_reader_data.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::rtps::builtin::data {
namespace {

namespace qos = infrastructure::qos;
namespace pl = zorvane::builtin::parameter_list;
using serialize::cdr::test::Bytes;
using serialize::cdr::test::hex;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using types::Guid;
using types::Locator;
using zorvane::builtin::topic::PublicationBuiltinTopicData;
using zorvane::builtin::topic::SubscriptionBuiltinTopicData;
using zorvane::builtin::topic::TopicBuiltinTopicData;
using ByteList = std::vector<std::uint8_t>;

// Prefix bytes 1 to 12 are all different, so a swapped or shifted byte shows up in the expected
// keys. The kind is the last byte of the entity id, and varying it gives different endpoints of
// the same participant.
Guid guid(std::uint8_t kind) {
  Guid g;
  for (std::uint8_t i = 0; i < 12; ++i) g.prefix[i] = static_cast<std::uint8_t>(i + 1);
  g.entity_id = {{0x00, 0x00, 0x01}, {kind}};
  return g;
}

// Writes the same 16 bytes as guid() in wire order, so the two must be changed together. It
// returns the buffer so that calls can be chained.
Bytes& guid_bytes(Bytes& b, std::uint8_t kind) {
  for (std::uint8_t i = 0; i < 12; ++i) b.u8(static_cast<std::uint8_t>(i + 1));
  return b.raw({0x00, 0x00, 0x01, kind});
}

xtypes::TypeIdentifier complete_id() {
  xtypes::EquivalenceHash h{};
  for (std::size_t i = 0; i < h.size(); ++i) h[i] = static_cast<std::uint8_t>(0xa0 + i);
  return xtypes::TypeIdentifier::complete(h);
}

// The ids of a list in the order written, sentinel left out.
std::vector<std::uint16_t> pids(std::span<const std::uint8_t> bytes) {
  std::vector<std::uint16_t> out;
  auto list = pl::parse_pl_cdr_payload(bytes);
  // The helper returns a value, so the fatal ASSERT macros cannot be used here.
  EXPECT_TRUE(list) << list.error().text();
  for (const auto& p : *list) {
    if (p.pid != pl::pid(pl::ParameterId::PID_SENTINEL)) out.push_back(p.pid);
  }
  return out;
}

// A little-endian payload from (id, value) pairs, values padded to a multiple of 4.
ByteList payload(std::initializer_list<std::pair<std::uint16_t, ByteList>> parameters) {
  Bytes b;
  b.raw({0x00, 0x03, 0x00, 0x00});
  for (const auto& [id, value] : parameters) {
    // The length field counts the padding too: a 3-byte value is announced as 4 and gets one zero,
    // while a 16-byte GUID stays 16 and gets none.
    b.u16(id).u16(static_cast<std::uint16_t>((value.size() + 3) / 4 * 4));
    for (auto byte : value) b.u8(byte);
    b.zeros((4 - value.size() % 4) % 4);
  }
  // The closing parameter is the sentinel, id 1 with length 0, in little-endian order like the
  // rest.
  return b.raw({1, 0, 0, 0}).data();
}

ByteList guid_value(std::uint8_t kind) {
  Bytes b;
  return guid_bytes(b, kind).data();
}

// The same list in big-endian order, header 00 02 00 00.
ByteList big_endian_copy(const ByteList& little) {
  // The list is parsed and written again rather than swapped byte by byte, because only the parser
  // knows which parts of a value are numbers and which are strings or octets that keep their
  // order.
  auto list = pl::parse_pl_cdr_payload(little);
  EXPECT_TRUE(list);
  auto big = pl::serialize_parameter_list(true, *list);
  EXPECT_TRUE(big) << big.error().text();
  return *big;
}

pl::ContentFilterProperty filter(const std::string& expression) {
  pl::ContentFilterProperty f;
  f.content_filtered_topic_name = "FilteredSquare";
  f.related_topic_name = "Square";
  f.filter_class_name = "DDSSQL";
  f.filter_expression = expression;
  f.expression_parameters = {"10", "20"};
  return f;
}

SubscriptionBuiltinTopicData named_subscription() {
  SubscriptionBuiltinTopicData s;
  // Decoding derives the two keys from the GUID, and the round trips compare whole records. The
  // setter therefore has to fill the keys as well, or a decoded record would differ from this one.
  s.set_guid(guid(0x07));
  s.set_topic_name("Square");
  s.set_type_name("ShapeType");
  return s;
}

TEST(DiscoveryListGolden, DefaultSubscriptionByteForByte) {
  // The expected bytes are written out by hand, so this test also catches a mistake that the
  // encoder and decoder share and a round trip would hide. A changed default or a changed
  // parameter order shows up here too.
  const auto bytes = DiscoveredReaderData{named_subscription(), std::nullopt}.to_parameter_list();
  Bytes b;
  b.raw({0x00, 0x03, 0x00, 0x00});
  guid_bytes(b.u16(0x005a).u16(16), 0x07);
  // A string's length counts its terminating NUL: 7 for "Square". The two zeros are that NUL and
  // one byte of padding, so the value is 4 + 6 + 2 = 12 bytes. "ShapeType" works the same way: 4 +
  // 9 + 3 = 16.
  b.u16(0x0005).u16(12).u32(7).text("Square").zeros(2);
  b.u16(0x0007).u16(16).u32(10).text("ShapeType").zeros(3);
  b.u16(0x001d).u16(4).u32(0);
  // Seconds 0x7fffffff with fraction 0xffffffff is the infinite duration. The lease duration in
  // 0x001b below uses it as well, after its 4-byte kind.
  b.u16(0x0023).u16(8).u32(0x7fffffff).u32(0xffffffff);
  b.u16(0x0027).u16(8).u32(0).u32(0);
  b.u16(0x001b).u16(12).u32(0).u32(0x7fffffff).u32(0xffffffff);
  // The second word of a duration is a fraction of a second in units of 2^-32, not nanoseconds:
  // 0.1 * 2^32 is 429496729.6, which is rounded up to 0x1999999a.
  b.u16(0x001a).u16(12).u32(1).u32(0).u32(0x1999999a);  // best effort, 100 ms
  b.u16(0x002c).u16(4).u32(0);
  b.u16(0x001f).u16(4).u32(0);
  b.u16(0x0025).u16(4).u32(0);
  b.u16(0x0021).u16(8).u32(0).raw({0, 0, 0, 0});
  b.u16(0x0029).u16(4).u32(0);
  b.u16(0x002e).u16(4).u32(0);
  b.u16(0x002d).u16(4).u32(0);
  b.u16(0x0004).u16(8).u32(0).u32(0);
  // A sequence of 16-bit ids: count 1, then id 0 for XCDR. The two zeros pad the 6 bytes to a
  // multiple of 4, and the announced length 8 includes them.
  b.u16(0x0073).u16(8).u32(1).u16(0).zeros(2);
  b.u16(0x0074).u16(8).raw({1, 0, 1, 1, 0, 0, 0, 0});
  b.raw({0x01, 0x00, 0x00, 0x00});
  // Comparing hex text rather than byte vectors makes a mismatch readable in the failure output.
  EXPECT_EQ(hex(*bytes), hex(b.data()));
}

TEST(DiscoveryListGolden, EachRecordWritesItsParametersInTheFixedOrder) {
  PublicationBuiltinTopicData publication;
  // Each locator is a parameter of its own, so two unicast locators make 0x002f appear twice in
  // the expected ids.
  publication.unicast_locator_list = {Locator::from_ipv4(1, {10, 0, 0, 1}, 7411),
                                      Locator::from_ipv4(1, {10, 0, 0, 2}, 7400)};
  const auto pub_bytes = publication.to_parameter_list();
  EXPECT_THAT(pids(*pub_bytes),
              ElementsAre(0x005a, 0x0005, 0x0007, 0x001d, 0x001e, 0x0023, 0x0027, 0x001b, 0x001a,
                          0x002b, 0x002c, 0x001f, 0x0006, 0x0025, 0x0021, 0x0029, 0x002e, 0x002d,
                          0x002f, 0x002f, 0x0073));
  // The locators keep their list order.
  auto decoded = PublicationBuiltinTopicData::from_parameter_list(*pub_bytes);
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->unicast_locator_list, publication.unicast_locator_list);
  EXPECT_TRUE(decoded->multicast_locator_list.empty());

  SubscriptionBuiltinTopicData subscription;
  subscription.multicast_locator_list = {Locator::from_ipv4(1, {239, 255, 0, 1}, 7401)};
  // Setting only the identifier is enough for type information (0x0075) to be written, though the
  // record itself has none. It comes before 0x0074, which closes the list when there is no content
  // filter.
  subscription.type_identifier = complete_id();
  EXPECT_THAT(
      pids(*DiscoveredReaderData{subscription, std::nullopt}.to_parameter_list()),
      ElementsAre(0x005a, 0x0005, 0x0007, 0x001d, 0x0023, 0x0027, 0x001b, 0x001a, 0x002c, 0x001f,
                  0x0025, 0x0021, 0x0029, 0x002e, 0x002d, 0x0004, 0x0030, 0x0073, 0x0075, 0x0074));

  // A topic has no endpoint fields: no GUID, user data, presentation, partition or locators.
  TopicBuiltinTopicData topic;
  topic.name = "Square";
  // History (0x0040), resource limits (0x0041) and transport priority (0x0049) appear in this list
  // but in neither endpoint list. The data representation 0x0073 is absent here.
  EXPECT_THAT(pids(*topic.to_builtin_parameters().to_parameter_list()),
              ElementsAre(0x0005, 0x0007, 0x001d, 0x001e, 0x0023, 0x0027, 0x001b, 0x001a, 0x002b,
                          0x001f, 0x0025, 0x002e, 0x0040, 0x0041, 0x0049));
}

TEST(DiscoveryListEncode, EmptyDataRepresentationIsWrittenAsXcdr) {
  SubscriptionBuiltinTopicData s;
  // An empty list is a legal setting, but the announcement has to name the representation in use.
  // The encoder puts the default XCDR in its place, so the receiver sees one entry instead of a
  // sequence of length 0.
  s.data_representation.value = {};
  const auto bytes = DiscoveredReaderData{s, std::nullopt}.to_parameter_list();
  auto list = pl::parse_pl_cdr_payload(*bytes);
  ASSERT_TRUE(list);
  // Stays empty if the parameter is missing altogether, so the final check fails in that case as
  // well.
  std::vector<qos::DataRepresentationId> written;
  for (const auto& p : *list) {
    if (const auto* ids = p.value.get_if<pl::ParameterValueKind::DataRepresentation>()) {
      written = *ids;
    }
  }
  EXPECT_THAT(written, ElementsAre(qos::DataRepresentationId::XcdrDataRepresentation));
}

TEST(DiscoveryListEncode, TypeDescriptionGoesOutOnlyWithAnIdentifier) {
  xtypes::TypeInformation info;
  info.minimal.typeid_with_size.type_id = complete_id();
  PublicationBuiltinTopicData p;
  p.type_information = info;
  const auto without_id = pids(*p.to_parameter_list());
  // Both forms are checked, because the description must not leak out under the legacy identifier
  // 0x0069 either.
  EXPECT_THAT(without_id, ::testing::Not(::testing::Contains(0x0075)));
  EXPECT_THAT(without_id, ::testing::Not(::testing::Contains(0x0069)));

  // With an identifier the record's own information goes first, as it is.
  p.type_identifier = complete_id();
  auto decoded = PublicationBuiltinTopicData::from_parameter_list(*p.to_parameter_list());
  ASSERT_TRUE(decoded);
  // Equality with the record's own information shows that it was not replaced by information made
  // from the identifier alone.
  EXPECT_EQ(decoded->type_information, info);
}

// A hash travels in the type information only: a peer that reads the legacy identifier
// compares it with a hash of its own making and refuses a match when they differ. An
// identifier the type information cannot carry still goes out under the legacy id.
TEST(DiscoveryListEncode, LegacyIdentifierOnlyForIdentifiersOutsideTheTypeInformation) {
  xtypes::EquivalenceHash hash{};
  hash[0] = 0x42;
  // The two hash kinds expect no 0x0069. The bounded string and the primitive describe themselves
  // without a hash and expect it. A new kind of identifier needs a row here that says which way it
  // travels.
  const struct {
    const char* name;
    xtypes::TypeIdentifier id;
    bool legacy;
  } cases[] = {
      {"complete hash", xtypes::TypeIdentifier::complete(hash), false},
      {"minimal hash", xtypes::TypeIdentifier::minimal(hash), false},
      {"bounded string", xtypes::TypeIdentifier::string8_small(128), true},
      {"primitive", xtypes::TypeIdentifier(xtypes::TypeIdentifier::Kind::Int32), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PublicationBuiltinTopicData p;
    p.type_identifier = c.id;
    const auto bytes = p.to_parameter_list();
    // Matches() turns the matcher into a predicate, so one comparison covers both presence and
    // absence.
    EXPECT_EQ(::testing::Matches(::testing::Contains(0x0069))(pids(*bytes)), c.legacy);
    // Either way the identifier reads back.
    auto decoded = PublicationBuiltinTopicData::from_parameter_list(*bytes);
    ASSERT_TRUE(decoded) << decoded.error().text();
    // For the hashes this means the decoder recovers the identifier from the type information. For
    // the other two it comes from the legacy parameter.
    EXPECT_EQ(decoded->type_identifier, c.id);
  }
}

// A Fast DDS 2.9 writer of ShapeType with type objects, as captured (its GUID, topic and type
// name, and its three type parameters): the legacy identifier and type object and the type
// information, each in its own classic form behind an encapsulation header. Only the legacy
// identifier reads; the others are skipped, and the announcement stays usable, so that the
// match can fall back on the wait for a type it cannot resolve.
TEST(DiscoveryListDecode, ForeignClassicTypeParametersLeaveTheAnnouncementUsable) {
  const std::string text =
      "00030000050008000300000053710000070010000a0000005368617065547970650000005a001000010f7f01"
      "3058af7000000000000001026900140000010000f24179f0ee7a5a614b0cae5b1d4400007200140100010000"
      "f251020000000000010000000000000001000000000000000100000000000000000000000a00000053686170"
      "655479706500000005000000000000002000708006000000636f6c6f72000000010000000000000001000000"
      "0000000000000000010000000000040002000000780000000100000000000000010000000000000000000000"
      "0200000000000400020000007900000001000000000000000100000000000000000000000300000000000400"
      "0a000000736861706573697a6500000001000000000000000100000000000000000000000400000000008002"
      "00000002180000006164646974696f6e616c5f7061796c6f61645f73697a6500010000000000000001000000"
      "00000000000000007500900000010000f13d6cfb82f8043bffed53328cd5d4004c0000000500000005000000"
      "7080000000000000040000000000000004000000000000000400000000000000800200000002000000000000"
      "f24179f0ee7a5a614b0cae5b1d44000010010000050000000500000000000000000000000000000000000000"
      "00000000000000000000000000000000000000000000000001000000";
  ByteList bytes;
  // Two hex digits make one byte. The bound i + 1 keeps substr from reading half a pair at the
  // end.
  for (std::size_t i = 0; i + 1 < text.size(); i += 2) {
    bytes.push_back(static_cast<std::uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
  }
  auto decoded = PublicationBuiltinTopicData::from_parameter_list(bytes);
  ASSERT_TRUE(decoded) << decoded.error().text();
  EXPECT_EQ(decoded->topic_name, "Sq");
  EXPECT_EQ(decoded->type_name, "ShapeType");
  const xtypes::EquivalenceHash hash{0x41, 0x79, 0xf0, 0xee, 0x7a, 0x5a, 0x61,
                                     0x4b, 0x0c, 0xae, 0x5b, 0x1d, 0x44, 0x00};
  // The comparison covers the identifier's kind as well as its hash bytes, so a minimal identifier
  // with the same hash would fail.
  EXPECT_EQ(decoded->type_identifier, xtypes::TypeIdentifier::complete(hash));
  // The parameters were present but unreadable, so the fields must stay unset rather than hold a
  // partly decoded value, and the call as a whole must still succeed.
  EXPECT_FALSE(decoded->type_object);
  EXPECT_FALSE(decoded->type_information);
}

TEST(DiscoveryListEncode, NeverWritesKeysKeyHashSizeOrTypeObject) {
  PublicationBuiltinTopicData p;
  p.endpoint_guid = guid(0x03);
  p.key = pl::BuiltinTopicKey::from_guid(p.endpoint_guid);
  p.participant_key = p.key;
  p.key_hash = pl::KeyHash{1};
  p.type_max_size_serialized = 64;
  p.type_object = xtypes::TypeObject{};
  p.data_frag.max_size = 100;
  PublicationBuiltinTopicData plain;
  plain.endpoint_guid = p.endpoint_guid;
  // The whole output is compared instead of a list of forbidden ids, so any extra parameter from
  // these fields is caught. The endpoint GUID is copied to the plain record because it is written
  // in both. A field that starts to be announced has to be taken out of this test and added to
  // full_publication().
  EXPECT_EQ(hex(*p.to_parameter_list()), hex(*plain.to_parameter_list()));
}

// A record with every carried field away from its default.
PublicationBuiltinTopicData full_publication() {
  // The round trip can only notice a lost field if its value differs from the default, so a newly
  // carried field needs a line here. The fields that are never written must stay at their
  // defaults, or the decoded record would not compare equal.
  PublicationBuiltinTopicData p;
  p.endpoint_guid = guid(0x02);
  p.key = pl::BuiltinTopicKey::from_guid(p.endpoint_guid);
  // Not announced: the receiver takes the endpoint's own participant.
  p.participant_key = p.key;
  p.topic_name = "Square";
  p.type_name = "ShapeType";
  p.durability.kind = qos::DurabilityQosPolicyKind::TransientLocal;
  p.durability_service.history_kind = qos::HistoryQosPolicyKind::keep_last(4);
  p.durability_service.max_samples = 40;
  p.deadline.period = {1, 500'000'000};
  p.latency_budget.duration = {0, 250'000'000};
  p.liveliness.kind = qos::LivelinessQosPolicyKind::ManualByTopic;
  p.liveliness.lease_duration = {3, 0};
  // Only the blocking time changes, because a publication is reliable by default.
  p.reliability.max_blocking_time = {2, 0};
  p.lifespan.duration = {10, 0};
  p.user_data.value = {1, 2, 3};
  p.ownership.kind = qos::OwnershipQosPolicyKind::Exclusive;
  p.ownership_strength.value = -5;
  p.destination_order.kind = qos::DestinationOrderQosPolicyKind::BySourceTimestamp;
  p.presentation.access_scope = qos::PresentationQosAccessScopeKind::Topic;
  p.presentation.ordered_access = true;
  p.partition.name = {"a", "bc"};
  p.topic_data.value = {9};
  p.group_data.value = {8, 7};
  // The two ids stand in order of preference, and the comparison depends on that order, so a
  // decoder that sorted them would fail.
  p.data_representation.value = {qos::DataRepresentationId::Xcdr2DataRepresentation,
                                 qos::DataRepresentationId::XcdrDataRepresentation};
  p.type_identifier = complete_id();
  xtypes::TypeInformation info;
  info.complete.typeid_with_size.type_id = complete_id();
  info.complete.typeid_with_size.typeobject_serialized_size = 120;
  // This has to be set together with the identifier. With an identifier alone, type information
  // would be written anyway, and the decoded record would hold some where the original had none.
  p.type_information = info;
  p.unicast_locator_list = {Locator::from_ipv4(1, {10, 0, 0, 1}, 7411)};
  p.multicast_locator_list = {Locator::from_ipv4(1, {239, 255, 0, 1}, 7401)};
  return p;
}

TEST(DiscoveryListRoundTrip, PublicationInBothByteOrders) {
  const PublicationBuiltinTopicData p = full_publication();
  const auto bytes = p.to_parameter_list();
  auto little = PublicationBuiltinTopicData::from_parameter_list(*bytes);
  ASSERT_TRUE(little) << little.error().text();
  EXPECT_EQ(*little, p);
  // The big-endian bytes go through a parse and a second serialization, so this also covers the
  // generic parameter list code, not just the record's own mapping.
  auto big = PublicationBuiltinTopicData::from_parameter_list(big_endian_copy(*bytes));
  ASSERT_TRUE(big) << big.error().text();
  EXPECT_EQ(*big, p);
}

TEST(DiscoveryListRoundTrip, ReaderDataKeepsItsContentFilter) {
  SubscriptionBuiltinTopicData s = named_subscription();
  s.reliability.kind = qos::ReliabilityQosPolicyKind::Reliable;
  s.time_based_filter.minimum_separation = {0, 1'000'000};
  s.type_consistency_enforcement.ignore_member_names = true;
  s.partition.name = {"p"};
  const DiscoveredReaderData data{s, filter("x > %0 AND y = %1")};
  const auto bytes = *data.to_parameter_list();
  // The property comes last, before the sentinel.
  EXPECT_EQ(pids(bytes).back(), 0x0035);

  auto little = DiscoveredReaderData::from_parameter_list(bytes, false);
  ASSERT_TRUE(little) << little.error().text();
  EXPECT_EQ(*little, data);
  const ByteList big_bytes = big_endian_copy(bytes);
  auto big = DiscoveredReaderData::from_parameter_list(big_bytes, true);
  ASSERT_TRUE(big) << big.error().text();
  EXPECT_EQ(*big, data);
  // The payload's header decides its order, whatever the submessage's flag says.
  auto mixed = DiscoveredReaderData::from_parameter_list(big_bytes, false);
  ASSERT_TRUE(mixed) << mixed.error().text();
  EXPECT_EQ(*mixed, data);
  // The opposite mismatch: a little-endian payload with the flag set to big-endian gives the same
  // result as before.
  EXPECT_EQ(DiscoveredReaderData::from_parameter_list(bytes, true), little);

  // Without a filter nothing is appended and nothing is found.
  const DiscoveredReaderData plain{s, std::nullopt};
  EXPECT_EQ(DiscoveredReaderData::from_parameter_list(*plain.to_parameter_list(), false), plain);
}

TEST(DiscoveryListRoundTrip, FailedSubscriptionStaysEmptyWithAFilter) {
  SubscriptionBuiltinTopicData s;
  // A parameter's length is a 16-bit field, so 65535 is its upper bound and 70000 bytes cannot be
  // written. The subscription then serializes to an empty list. Appending the filter to it anyway
  // would send an announcement with a filter but no GUID, topic or type.
  s.user_data.value.assign(70000, 1);  // longer than a parameter can be
  const DiscoveredReaderData data{s, filter("x > 1")};
  EXPECT_TRUE(data.to_parameter_list()->empty());
}

TEST(DiscoveryListDecode, FirstContentFilterWins) {
  const auto base = *DiscoveredReaderData{named_subscription(), std::nullopt}.to_parameter_list();
  const pl::Parameter first{
      0x0035, pl::ParameterValue::make<pl::ParameterValueKind::ContentFilterProperty>(filter("a"))};
  const pl::Parameter second{
      0x0035, pl::ParameterValue::make<pl::ParameterValueKind::ContentFilterProperty>(filter("b"))};
  const pl::Parameter both[] = {first, second};
  auto extra = pl::serialize_parameter_list(false, both);
  ASSERT_TRUE(extra);
  // Joins two complete payloads, each with its own header and sentinel. A sentinel ends a
  // parameter list, so the filters can be found only if they land ahead of the one that closes the
  // result.
  const auto bytes = pl::append_parameter_list(base, ByteList(*extra), true);
  auto decoded = DiscoveredReaderData::from_parameter_list(bytes, false);
  ASSERT_TRUE(decoded) << decoded.error().text();
  ASSERT_TRUE(decoded->content_filter.has_value());
  EXPECT_EQ(decoded->content_filter->filter_expression, "a");
}

// One received list with what it should give in each record type. The two functions edit a
// default-constructed record into the expected one, so a row names only the fields that its
// parameters change.
struct DecodeCase {
  const char* name;
  ByteList bytes;
  std::function<void(PublicationBuiltinTopicData&)> publication;
  std::function<void(SubscriptionBuiltinTopicData&)> subscription;
};

TEST(DiscoveryListDecode, ReceivedListsOverDefaults) {
  // A 4-byte kind, 1 for best effort and 2 for reliable below, followed by an 8-byte blocking time
  // of zero.
  const ByteList best_effort_kind = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const ByteList reliable_kind = {2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // A generic lambda, so the same object fits both function types in a row.
  const auto no_change = [](auto&) {};
  // Its prefix shares no byte with guid(), so the participant key shows which of the two GUIDs it
  // was taken from.
  const ByteList other_participant = {0x11, 0x11, 0x11, 0x11, 0x22, 0x22, 0x22, 0x22,
                                      0x33, 0x33, 0x33, 0x33, 0x00, 0x00, 0x01, 0xc1};
  const std::vector<DecodeCase> cases = {
      // Publications default to reliable with 100 ms, subscriptions to best effort.
      {"sentinel only", payload({}), no_change, no_change},
      // Without PID_PARTICIPANT_GUID the endpoint's own participant is taken.
      {"endpoint GUID alone", payload({{0x005a, guid_value(0x03)}}),
       [](auto& r) {
         r.endpoint_guid = guid(0x03);
         // The key is the 12-byte prefix read as three 32-bit numbers with the first byte highest:
         // 01 02 03 04 gives 0x01020304. This holds in both byte orders of the list, because a
         // GUID is a string of octets and is not swapped. The entity id does not enter the key
         // here.
         r.key.value = {0x01020304, 0x05060708, 0x090a0b0c};
         r.participant_key = r.key;
       },
       [](auto& r) {
         r.endpoint_guid = guid(0x03);
         r.key.value = {0x01020304, 0x05060708, 0x090a0b0c};
         r.participant_key = r.key;
       }},
      {"participant GUID over the endpoint's prefix",
       payload({{0x005a, guid_value(0x03)}, {0x0050, other_participant}}),
       [](auto& r) {
         r.endpoint_guid = guid(0x03);
         r.key.value = {0x01020304, 0x05060708, 0x090a0b0c};
         // Only the participant key follows PID_PARTICIPANT_GUID. The endpoint's GUID and key
         // still come from 0x005a.
         r.participant_key.value = {0x11111111, 0x22222222, 0x33333333};
       },
       [](auto& r) {
         r.endpoint_guid = guid(0x03);
         r.key.value = {0x01020304, 0x05060708, 0x090a0b0c};
         r.participant_key.value = {0x11111111, 0x22222222, 0x33333333};
       }},
      {"key hash names the endpoint", payload({{0x0070, guid_value(0x03)}}),
       [](auto& r) {
         r.endpoint_guid = guid(0x03);
         r.key.value = {0x01020304, 0x05060708, 0x090a0b0c};
         r.participant_key = r.key;
         // The publication also keeps the received hash, whereas the subscription row expects only
         // the GUID and the keys made from it.
         r.key_hash = pl::KeyHash{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 3};
       },
       [](auto& r) {
         r.endpoint_guid = guid(0x03);
         r.key.value = {0x01020304, 0x05060708, 0x090a0b0c};
         r.participant_key = r.key;
       }},
      {"endpoint GUID over the key hash",
       payload({{0x0070, guid_value(0x07)}, {0x005a, guid_value(0x03)}}),
       [](auto& r) {
         r.endpoint_guid = guid(0x03);
         r.key.value = {0x01020304, 0x05060708, 0x090a0b0c};
         r.participant_key = r.key;
         // The hash comes first in this list and names kind 7, yet the endpoint GUID with kind 3
         // wins. The stored hash keeps its 7, so it is not rewritten to match the GUID.
         r.key_hash = pl::KeyHash{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0, 0, 1, 7};
       },
       [](auto& r) {
         r.endpoint_guid = guid(0x03);
         r.key.value = {0x01020304, 0x05060708, 0x090a0b0c};
         r.participant_key = r.key;
       }},
      {"key hash of the wrong length is passed over", payload({{0x0070, {1, 2, 3, 4}}}), no_change,
       no_change},
      {"participant GUID gives the participant key", payload({{0x0050, guid_value(0xc1)}}),
       [](auto& r) {
         // The endpoint's GUID and key stay at their defaults, since a participant GUID says
         // nothing about which endpoint is meant.
         r.participant_key.value = {0x01020304, 0x05060708, 0x090a0b0c};
       },
       [](auto& r) {
         r.participant_key.value = {0x01020304, 0x05060708, 0x090a0b0c};
       }},
      {"received reliability replaces the default", payload({{0x001a, best_effort_kind}}),
       [](auto& r) {
         // The parameter replaces the policy as a whole: the default 100 ms does not survive next
         // to the received kind.
         r.reliability = {qos::ReliabilityQosPolicyKind::BestEffort, {0, 0}};
       },
       [](auto& r) {
         r.reliability = {qos::ReliabilityQosPolicyKind::BestEffort, {0, 0}};
       }},
      {"reliable subscription", payload({{0x001a, reliable_kind}}),
       [](auto& r) {
         // Reliable is already the default kind for a publication, so only the blocking time
         // differs. The subscription has to change both.
         r.reliability.max_blocking_time = {0, 0};
       },
       [](auto& r) {
         r.reliability = {qos::ReliabilityQosPolicyKind::Reliable, {0, 0}};
       }},
      // Policies that one record has no field for, and unknown ids, are passed over.
      {"foreign and unknown parameters",
       payload({{0x0040, {0, 0, 0, 0, 5, 0, 0, 0}}, {0x7777, {1, 2, 3, 4}}}), no_change, no_change},
      {"time-based filter only for subscriptions", payload({{0x0004, {1, 0, 0, 0, 0, 0, 0, 0}}}),
       no_change,
       [](auto& r) {
         // The value 1, 0 means one second and no fraction. The publication record has no such
         // field and must still decode without an error.
         r.time_based_filter.minimum_separation = {1, 0};
       }},
      {"ownership strength only for publications", payload({{0x0006, {7, 0, 0, 0}}}),
       [](auto& r) { r.ownership_strength.value = 7; }, no_change},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PublicationBuiltinTopicData pub;
    c.publication(pub);
    // The result is compared without being unwrapped: it equals the record only if decoding
    // succeeded, so an error fails the check instead of being dereferenced.
    EXPECT_EQ(PublicationBuiltinTopicData::from_parameter_list(c.bytes), pub);
    EXPECT_EQ(PublicationBuiltinTopicData::from_parameter_list(big_endian_copy(c.bytes)), pub);
    SubscriptionBuiltinTopicData sub;
    c.subscription(sub);
    EXPECT_EQ(SubscriptionBuiltinTopicData::from_parameter_list(c.bytes), sub);
    // The same expected record serves both byte orders, so a numeric field read in the wrong order
    // fails in one of the two checks.
    EXPECT_EQ(SubscriptionBuiltinTopicData::from_parameter_list(big_endian_copy(c.bytes)), sub);
  }
}

TEST(DiscoveryListDecode, TopicRoundTrip) {
  TopicBuiltinTopicData t;
  t.name = "Square";
  t.type_name = "ShapeType";
  // History, resource limits and transport priority are set because the endpoint round trips above
  // cannot cover them.
  t.history.kind = qos::HistoryQosPolicyKind::keep_all();
  t.resource_limits.max_samples = 5;
  t.transport_priority.value = 3;
  t.lifespan.duration = {1, 0};
  t.topic_data.value = {1};
  auto decoded =
      TopicBuiltinTopicData::from_parameter_list(*t.to_builtin_parameters().to_parameter_list());
  ASSERT_TRUE(decoded) << decoded.error().text();
  // The topic list carries no GUID, so nothing can be derived from one. Any key in the decoded
  // record has to stay at the default it has in t.
  EXPECT_EQ(*decoded, t);
}

}  // namespace
}  // namespace zorvane::rtps::builtin::data
