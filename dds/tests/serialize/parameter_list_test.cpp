// The list framing: writer limits and padding, the reader's tolerance of malformed input, the
// payload entry point and the joining of separately encoded lists.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builtin/parameter_list/parameter_id.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "serialize/cdr_test_util.hpp"
#include "serialize/parameter_test_util.hpp"
#include "types/vendor_id.hpp"

namespace zorvane::builtin::parameter_list {
namespace {

using serialize::cdr::test::Bytes;
using serialize::cdr::test::hex;
using K = ParameterValueKind;

// The parameter views `bytes`, which must outlive it.
Parameter unknown(std::uint16_t id, std::span<const std::uint8_t> bytes = {}) {
  return {id, ParameterValue::unknown(bytes)};
}

// One parameter in a little-endian list: id, length, the value and its padding.
Bytes& param(Bytes& b, std::uint16_t id, std::initializer_list<std::uint8_t> value,
             std::size_t padding = 0) {
  // The length field counts the padding as part of the value: five bytes with three of padding
  // announce 8. The buffer is returned so that calls can be chained.
  b.u16(id).u16(static_cast<std::uint16_t>(value.size() + padding)).raw(value).zeros(padding);
  return b;
}

// Collects the ids in list order, so a test can check which parameters survived and in what
// sequence.
std::vector<std::uint16_t> ids(const std::vector<Parameter>& list) {
  std::vector<std::uint16_t> out;
  for (const auto& p : list) out.push_back(p.pid);
  return out;
}

TEST(ParameterListWriter, EmptyListInBothByteOrders) {
  // The identifier in the first two bytes is big-endian in both cases. Only the sentinel after the
  // four-byte header follows the chosen order.
  EXPECT_EQ(hex(*serialize_parameter_list(false, {})), "00 03 00 00 01 00 00 00");
  EXPECT_EQ(hex(*serialize_parameter_list(true, {})), "00 02 00 00 00 01 00 00");
  // The flag means little-endian here, the opposite of the first argument of
  // serialize_parameter_list. Mixing up the two calls would silently swap the byte order.
  EXPECT_EQ(hex(*serialize_parameters({}, true)), "00 03 00 00 01 00 00 00");
}

TEST(ParameterListWriter, PadsValuesToFourBytesInTheListOrder) {
  // Five bytes are padded to eight, and the length field says 8, so a reader cannot tell padding
  // from value.
  const std::vector<std::uint8_t> five{1, 2, 3, 4, 5};
  const Parameter list[] = {unknown(0x1234, five)};
  EXPECT_EQ(hex(*serialize_parameter_list(false, list)),
            "00 03 00 00 34 12 08 00 01 02 03 04 05 00 00 00 01 00 00 00");
  EXPECT_EQ(hex(*serialize_parameter_list(true, list)),
            "00 02 00 00 12 34 00 08 01 02 03 04 05 00 00 00 00 01 00 00");
}

TEST(ParameterListWriter, ValueLengthLimit) {
  // 65532 (0xfffc) is the largest multiple of 4 that a 16-bit length can hold. One byte more pads
  // to 65536, and that padded size is what the error reports.
  const std::vector<std::uint8_t> bytes(65533, 7);
  const Parameter largest[] = {unknown(0x1234, std::span(bytes).first(65532))};
  auto ok = serialize_parameter_list(false, largest);
  ASSERT_TRUE(ok) << ok.error().text();
  EXPECT_EQ(ok->size(), 4u + 4 + 65532 + 4);
  EXPECT_EQ(hex(std::span(*ok).subspan(4, 4)), "34 12 fc ff");

  const Parameter too_long[] = {unknown(0xabcd, bytes)};
  auto refused = serialize_parameter_list(false, too_long);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), serialize::SerializeError::serialization(
                                 "Parameter 0xABCD exceeds maximum allowed length: 65536 bytes"));
}

TEST(ParameterListWriter, ParameterCountLimit) {
  // The limit of 10000 does not include the sentinel. The output is the 4-byte header, 10000 empty
  // parameters of 4 bytes and the 4-byte sentinel.
  std::vector<Parameter> list(10000, unknown(0x1234));
  auto ok = serialize_parameter_list(false, list);
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok->size(), 4u + 10000 * 4 + 4);
  list.push_back(unknown(0x1234));
  auto refused = serialize_parameter_list(false, list);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            serialize::SerializeError::serialization("Too many parameters: maximum 10000 allowed"));
}

TEST(ParameterListWriter, OutputSizeLimitIsCheckedBeforeEachParameter) {
  // 160 values of 65536 bytes with their headers take the output past 10 MiB.
  const std::vector<std::uint8_t> big(65532, 1);
  // Each parameter takes 4 + 65532 = 65536 bytes, and 160 of them make exactly 10 MiB. With the
  // encapsulation header the output is 4 bytes over when the zero-based parameter 160 comes up, so
  // that one is refused.
  std::vector<Parameter> list(161, unknown(0x1234, big));
  auto refused = serialize_parameter_list(false, list);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), serialize::SerializeError::serialization(
                                 "Buffer size exceeded limit at parameter 160"));
  list.pop_back();
  // With 160 parameters the last check sees only 159 of them written. The list is accepted
  // although the finished output is slightly over 10 MiB.
  EXPECT_TRUE(serialize_parameter_list(false, list));
}

TEST(ParameterListWriter, RefusesContentFilterAndWriterGroupInfo) {
  ContentFilterInfo info;
  info.filter_result = {1};
  // Both kinds exist as values but have no encoding in a parameter list. The writer must fail with
  // a text that shows the value's contents, and not skip the parameter.
  const Parameter filter[] = {{0x0055, ParameterValue::make<K::ContentFilter>(info)}};
  auto refused = serialize_parameter_list(false, filter);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), serialize::SerializeError::Kind::SerializationError);
  const std::string text(refused.error().text());
  EXPECT_THAT(text, ::testing::StartsWith("Unsupported parameter value type: ContentFilter("));
  EXPECT_THAT(text, ::testing::HasSubstr("filter_result: [1]"));

  const Parameter group[] = {{0x0065, ParameterValue::make<K::WriterGroupInfo>({3, {}})}};
  EXPECT_THAT(std::string(serialize_parameter_list(false, group).error().text()),
              ::testing::StartsWith("Unsupported parameter value type: WriterGroupInfo("));
}

TEST(ParameterListMerge, MergeThenAppendGivesOneHeaderAndOneSentinel) {
  const std::vector<std::uint8_t> a{1, 2, 3, 4};
  const std::vector<std::uint8_t> b{5, 6, 7, 8};
  const Parameter first[] = {unknown(0x1111, a)};
  const Parameter second[] = {unknown(0x2222, b)};
  const auto base = *serialize_parameter_list(false, first);
  const auto block = *serialize_parameter_list(false, second);

  // Joining drops the sentinel of the base and the encapsulation header of the block. A sentinel
  // left in the middle would end the list early and hide 0x2222 from readers.
  const auto joined = append_parameter_list(base, block, true);
  EXPECT_EQ(hex(joined), "00 03 00 00 11 11 04 00 01 02 03 04 22 22 04 00 05 06 07 08 01 00 00 00");
  auto read = parse_pl_cdr_payload(joined);
  ASSERT_TRUE(read);
  // Neither id is a known one, so both read back as 0xffff. The single 0x0001 shows that just one
  // sentinel remains.
  EXPECT_THAT(ids(*read), ::testing::ElementsAre(0xffff, 0xffff, 0x0001));

  // Without a block the base comes back unchanged, with its own sentinel still in place.
  EXPECT_EQ(append_parameter_list(base, std::nullopt, true), base);
  // A block holding only a sentinel adds nothing.
  const auto empty_block = *serialize_parameter_list(false, {});
  EXPECT_EQ(hex(append_parameter_list(base, empty_block, true)), hex(base));
  // Merging keeps one header but writes no sentinel, so the result is not a closed list until one
  // is added.
  const std::span<const std::uint8_t> lists[] = {base, block};
  EXPECT_EQ(hex(merge_parameter_lists(lists)),
            "00 03 00 00 11 11 04 00 01 02 03 04 22 22 04 00 05 06 07 08");
}

// The ids are those expected from the readable part of the bytes. Unknown ones appear as 0xffff,
// pads do not appear, and the sentinel does when it was reached.
struct RobustnessCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint16_t> ids;
};

class ParameterListReaderRobustness : public ::testing::TestWithParam<RobustnessCase> {};

// Damaged input is not an error for this reader: it must succeed and return the parameters that
// were complete before the damage.
TEST_P(ParameterListReaderRobustness, ReturnsWhatCouldBeRead) {
  auto read = parse_parameter_list(false, GetParam().bytes);
  ASSERT_TRUE(read) << read.error().text();
  EXPECT_EQ(ids(*read), GetParam().ids);
}

// Appends a topic name to the given list: the string length 2, the letter and its terminating
// zero, then two bytes of padding. The buffer is taken by value, so the caller's own copy stays as
// it was.
Bytes topic_name(Bytes b = Bytes()) { return param(b, 0x0005, {2, 0, 0, 0, 'a', 0, 0, 0}); }

// Ids are matched on all 16 bits, so 0x4005 and 0x8005 are not taken for 0x0005 and become 0xffff.
// A pad with length 3 takes up 4 bytes. The sentinel's two id bytes are enough to end the list,
// whatever its length field says or if there is none.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParameterListReaderRobustness,
    ::testing::Values(
        RobustnessCase{"empty", {}, {}}, RobustnessCase{"one_byte", {0x05}, {}},
        RobustnessCase{"cut_in_the_length", {0x05, 0x00, 0x08}, {}},
        RobustnessCase{"value_longer_than_data", {0x05, 0x00, 0x08, 0x00, 1, 2, 3}, {}},
        RobustnessCase{"cut_after_a_whole_parameter",
                       [] {
                         Bytes b = topic_name();
                         b.raw({0x07, 0x00, 0x10});
                         return b.data();
                       }(),
                       {0x0005}},
        RobustnessCase{"no_sentinel", topic_name().data(), {0x0005}},
        RobustnessCase{"odd_pad_is_skipped",
                       [] {
                         Bytes b;
                         b.u16(0x0000).u16(3).raw({9, 9, 9}).zeros(1);
                         b = topic_name(b);
                         return b.raw({1, 0, 0, 0}).data();
                       }(),
                       {0x0005, 0x0001}},
        RobustnessCase{"unknown_ids_and_the_must_understand_bit",
                       [] {
                         Bytes b;
                         param(b, 0x1234, {1, 2, 3, 4});
                         param(b, 0x4005, {1, 2, 3, 4});
                         param(b, 0x8005, {});
                         return b.raw({1, 0, 0, 0}).data();
                       }(),
                       {0xffff, 0xffff, 0xffff, 0x0001}},
        RobustnessCase{"bytes_after_the_sentinel_are_ignored",
                       [] {
                         Bytes b;
                         b.raw({1, 0, 0, 0});
                         return topic_name(b).data();
                       }(),
                       {0x0001}},
        RobustnessCase{"sentinel_without_length", {0x01, 0x00}, {0x0001}},
        RobustnessCase{
            "sentinel_length_is_not_used", {0x01, 0x00, 0x08, 0x00, 0x05, 0x00}, {0x0001}}),
    [](const auto& info) { return std::string(info.param.name); });

// The id is known, but its value cannot be decoded. The entry keeps its id, unlike one with an
// unknown id, and carries all 20 bytes as a raw value.
TEST(ParameterListReader, KeepsAValueThatDoesNotDecodeRawUnderItsId) {
  Bytes b;
  param(b, 0x002f, std::initializer_list<std::uint8_t>({1, 0, 0, 0, 2, 0, 0, 0, 0, 0,
                                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  auto read = parse_parameter_list(false, b.data());
  ASSERT_EQ(read->size(), 1u);
  EXPECT_EQ((*read)[0].pid, 0x002f);
  const auto* raw = (*read)[0].value.get_if<K::Unknown>();
  ASSERT_NE(raw, nullptr);
  EXPECT_EQ(raw->bytes.size(), 20u);
}

TEST(ParameterListReader, KeepsAtMostOneThousandParametersPadsNotCounted) {
  Bytes b;
  // Writes 1001 real parameters and, after every hundredth starting with the first, a pad: 11 pads
  // in all. If pads used up places, fewer than 1000 real parameters would be kept.
  for (int i = 0; i < 1001; ++i) {
    param(b, 0x0006, {static_cast<std::uint8_t>(i), 0, 0, 0});
    if (i % 100 == 0) param(b, 0x0000, {});
  }
  b.raw({1, 0, 0, 0});
  auto read = parse_parameter_list(false, b.data());
  ASSERT_EQ(read->size(), 1000u);
  // The entry with index 1000 and the sentinel are both dropped, so the last one kept has index
  // 999 and the value 999 % 256 = 231. Callers cannot rely on a sentinel being the last entry.
  EXPECT_EQ(read->back().pid, 0x0006);
  EXPECT_EQ(*read->back().value.get_if<K::OwnershipStrength>(), 999u % 256);
}

TEST(ParameterListReader, ReceiveBufferSizeOnlyFromThisImplementation) {
  // The vendor id comes after the parameter whose meaning depends on it. The reader must therefore
  // know the vendor before it settles the value of 0x8001, whatever their order in the list.
  auto list_with_vendor = [](std::uint8_t v0, std::uint8_t v1) {
    Bytes b;
    param(b, 0x8001, {0x00, 0x00, 0x01, 0x00});
    param(b, 0x0016, {v0, v1, 0, 0});
    return b.raw({1, 0, 0, 0}).data();
  };
  auto ours =
      parse_parameter_list(false, list_with_vendor(types::kVendorId[0], types::kVendorId[1]));
  ASSERT_NE((*ours)[0].value.get_if<K::ReceiveBufferSize>(), nullptr);
  // The little-endian bytes 00 00 01 00 are 0x00010000 = 65536.
  EXPECT_EQ(*(*ours)[0].value.get_if<K::ReceiveBufferSize>(), 65536u);

  auto theirs = parse_parameter_list(false, list_with_vendor(0x01, 0x0f));
  // For another vendor the id 0x8001 is kept but the value stays raw, since the same id may mean
  // something else there. A list without any vendor id is treated the same way.
  EXPECT_EQ((*theirs)[0].pid, 0x8001);
  EXPECT_EQ((*theirs)[0].value.kind(), K::Unknown);

  Bytes without_vendor;
  param(without_vendor, 0x8001, {0x00, 0x00, 0x01, 0x00});
  EXPECT_EQ((*parse_parameter_list(false, without_vendor.data()))[0].value.kind(), K::Unknown);
}

TEST(PlCdrPayload, HeaderGivesByteOrderAndTrailingBytes) {
  // A header with no list behind it, or no bytes at all, gives an empty result and not an error.
  EXPECT_TRUE(parse_pl_cdr_payload(std::vector<std::uint8_t>{0x00, 0x03, 0x00, 0x00})->empty());
  EXPECT_TRUE(parse_pl_cdr_payload({})->empty());

  Bytes be(false);
  // The identifier 0x0002 selects big-endian, so the value 00 00 00 07 must read as 7.
  be.raw({0x00, 0x02, 0x00, 0x00}).u16(0x0006).u16(4).u32(7).u16(1).u16(0);
  auto read = parse_pl_cdr_payload(be.data());
  ASSERT_EQ(read->size(), 2u);
  EXPECT_EQ(*(*read)[0].value.get_if<K::OwnershipStrength>(), 7u);

  // Byte 3 announces 4 trailing bytes: the sentinel is not read.
  Bytes trimmed;
  // Twelve bytes follow the header. Taking off the announced 4 leaves only the 8 bytes of the
  // ownership strength, and the list simply ends without a sentinel.
  trimmed.raw({0x00, 0x03, 0x00, 0x04});
  param(trimmed, 0x0006, {7, 0, 0, 0}).raw({1, 0, 0, 0});
  EXPECT_THAT(ids(*parse_pl_cdr_payload(trimmed.data())), ::testing::ElementsAre(0x0006));

  // Without a known identifier the order comes from bytes 0-1.
  Bytes odd(false);
  odd.raw({0x02, 0x00, 0x00, 0x00}).u16(0x0006).u16(4).u32(9);
  EXPECT_EQ(*(*parse_pl_cdr_payload(odd.data()))[0].value.get_if<K::OwnershipStrength>(), 9u);

  // A header alone is read as a little-endian list, nothing skipped.
  EXPECT_THAT(ids(*parse_pl_cdr_payload(std::vector<std::uint8_t>{0x01, 0x00, 0x00})),
              ::testing::ElementsAre(0x0001));
}

TEST(PlCdrPayload, RefusesInputAboveFiftyMebibytes) {
  // The size is 50 * 1024 * 1024 + 1 bytes, one above the limit. The second byte makes the header
  // a valid little-endian one, so only the size can cause the refusal.
  std::vector<std::uint8_t> huge(0x3200001, 0);
  huge[1] = 0x03;
  auto refused = parse_pl_cdr_payload(huge);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), serialize::SerializeError::deserialization(
                                 "Input data too large: maximum 50MB allowed"));
}

TEST(ParameterIds, TableLookups) {
  // Positions run from 0 to 81, with PID_UNKNOWN last. The first position past the end gives
  // nullopt, so a caller can walk the table until then.
  EXPECT_EQ(parameter_id_at(0), ParameterId::PID_PAD);
  EXPECT_EQ(parameter_id_at(56), ParameterId::PID_TYPE_OBJECT_V1);
  EXPECT_EQ(parameter_id_at(81), ParameterId::PID_UNKNOWN);
  EXPECT_EQ(parameter_id_at(82), std::nullopt);
  EXPECT_EQ(known_parameter_id(0x0075), 0x0075);
  // With bit 0x4000 set the id is no longer found in the table, even though 0x0075 is.
  EXPECT_EQ(known_parameter_id(0x4075), 0xffff);
  EXPECT_EQ(parameter_id_name(0x005a), "PID_ENDPOINT_GUID");
  // The lookup of received ids agrees with the table for every id, known or not.
  for (std::uint32_t id = 0; id <= 0xffff; ++id) {
    // The counter is wider than an id on purpose: a 16-bit one would wrap from 0xffff to 0 and the
    // loop would never end.
    const auto wire = static_cast<std::uint16_t>(id);
    // Ids missing from the table are also named PID_UNKNOWN, so the name alone cannot tell them
    // from the real entry 0xffff, which is counted as known separately.
    const bool known = parameter_id_name(wire) != "PID_UNKNOWN" || wire == 0xffff;
    ASSERT_EQ(known_parameter_id(wire), known ? wire : 0xffff) << "id " << id;
  }
}

}  // namespace
}  // namespace zorvane::builtin::parameter_list
