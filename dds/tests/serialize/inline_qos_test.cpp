// Inline QoS of DATA submessages: entries as read, where the payload starts, and lists that are
// not closed by a sentinel, which make the submessage invalid.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builtin/parameter_list/content_filter.hpp"
#include "builtin/parameter_list/inline_qos.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::builtin::parameter_list {
namespace {

using serialize::cdr::test::Bytes;
using serialize::cdr::test::hex;

std::string value_hex(const InlineQosParameter& p) { return hex(p.value.view()); }

TEST(InlineQos, EmptyInput) {
  // No bytes at all is a valid empty list. A single stray byte is an error instead, as the
  // one_byte case below shows.
  auto read = parse_inline_qos(false, {});
  ASSERT_TRUE(read);
  EXPECT_TRUE(read->parameters.empty());
  EXPECT_EQ(read->consumed, 0u);
}

TEST(InlineQos, KeyHashAndSentinel) {
  Bytes b;
  b.raw({0x70, 0x00, 0x10, 0x00}).raw({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16});
  // The sentinel ends the list, so the two bytes after it must not be counted: consumed is 4 + 16
  // + 4 = 24, the offset at which the payload starts.
  b.raw({0x01, 0x00, 0x00, 0x00}).raw({0xaa, 0xbb});  // the payload follows
  auto read = parse_inline_qos(false, b.data());
  ASSERT_TRUE(read) << read.error().to_string();
  ASSERT_EQ(read->parameters.size(), 2u);
  EXPECT_EQ(read->parameters[0].pid, 0x0070);
  EXPECT_EQ(read->parameters[0].length, 16);
  EXPECT_EQ(value_hex(read->parameters[0]), "01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10");
  // A 16-byte value and a list of two entries must both fit in inline storage, so a plain key hash
  // costs no allocation.
  EXPECT_FALSE(read->parameters[0].value.on_heap());
  EXPECT_FALSE(read->parameters.on_heap());
  // The sentinel is kept as the last entry, which is why the list has two entries for one real
  // parameter.
  EXPECT_EQ(read->parameters[1].pid, 0x0001);
  EXPECT_EQ(read->consumed, 24u);
  // The result of find points into the parameters themselves, so it is valid only as long as that
  // list is.
  EXPECT_EQ(read->find(0x0070), &read->parameters[0]);
  EXPECT_EQ(read->find(0x0071), nullptr);
}

TEST(InlineQos, BigEndianUnknownIdsPadsAndLargeValues) {
  Bytes b(false);
  // An unknown id comes back as 0xffff, with its value bytes kept in the order they had on the
  // wire.
  b.u16(0x1234).u16(4).u32(0x01020304);
  // A pad with length 3 must move the reader by 4, to the next aligned header. Stepping by 3 would
  // misread all that follows.
  b.u16(0x0000).u16(3).zeros(4);
  b.u16(0x0071).u16(4).u32(3);
  b.u16(0x0055).u16(20).zeros(20);
  b.u16(0x0070).u16(16).zeros(16);
  b.u16(0x0056).u16(4).zeros(4);
  b.u16(0x0001).u16(0);
  auto read = parse_inline_qos(true, b.data());
  ASSERT_TRUE(read) << read.error().to_string();
  std::vector<std::uint16_t> ids;
  for (const auto& p : read->parameters) ids.push_back(p.pid);
  // Seven parameters were written and six come back, because the pad leaves no entry.
  EXPECT_THAT(ids, ::testing::ElementsAre(0xffff, 0x0071, 0x0055, 0x0070, 0x0056, 0x0001));
  EXPECT_EQ(value_hex(read->parameters[0]), "01 02 03 04");
  // This is the 20-byte value of 0x0055, which no longer fits inline. Six entries are likewise too
  // many for the list's inline storage.
  EXPECT_TRUE(read->parameters[2].value.on_heap());
  EXPECT_TRUE(read->parameters.on_heap());
  EXPECT_EQ(read->consumed, b.size());
}

TEST(InlineQos, SentinelIdAtTheVeryEnd) {
  // The data stops right after the sentinel's id, without a length field. That still closes the
  // list, and consumed is 4 + 4 + 2 = 10.
  const std::vector<std::uint8_t> bytes{0x71, 0x00, 0x04, 0x00, 3, 0, 0, 0, 0x01, 0x00};
  auto read = parse_inline_qos(false, bytes);
  ASSERT_TRUE(read) << read.error().to_string();
  ASSERT_EQ(read->parameters.size(), 2u);
  EXPECT_EQ(read->parameters[1].pid, 0x0001);
  EXPECT_EQ(read->consumed, 10u);
}

TEST(InlineQos, OneHundredParametersThenTheSentinel) {
  Bytes b;
  // Every tenth parameter is a pad, 10 in all, so 90 entries and the sentinel remain: 91. Pads do
  // count toward the limit of 100, but the sentinel does not, so this list is just within it.
  for (int i = 0; i < 100; ++i) b.u16(i % 10 == 0 ? 0x0000 : 0x0071).u16(4).u32(1);
  b.u16(0x0001).u16(0);
  auto read = parse_inline_qos(false, b.data());
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->parameters.size(), 91u);
  EXPECT_EQ(read->consumed, b.size());
}

// Each error text names the offset of the first field that could not be read whole: 8 for a
// missing next id, 4 for a cut value, 2 for a cut length and 0 for a cut id.
struct UnterminatedCase {
  const char* name;
  std::vector<std::uint8_t> bytes;
  const char* error;
};

class UnterminatedInlineQos : public ::testing::TestWithParam<UnterminatedCase> {};

TEST_P(UnterminatedInlineQos, IsAnInvalidSubmessage) {
  auto read = parse_inline_qos(false, GetParam().bytes);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().text(), GetParam().error);
}

// Builds a list that is properly closed, so that only the number of empty pads before the sentinel
// can make it fail.
std::vector<std::uint8_t> many(int count) {
  Bytes b;
  for (int i = 0; i < count; ++i) b.u16(0x0000).u16(0);
  return b.u16(0x0001).u16(0).data();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnterminatedInlineQos,
    ::testing::Values(UnterminatedCase{"more_than_one_hundred_parameters_pads_included", many(101),
                                       "Inline QoS has more than 100 parameters"},
                      UnterminatedCase{"ends_after_a_whole_parameter",
                                       {0x71, 0x00, 0x04, 0x00, 3, 0, 0, 0},
                                       "Inline QoS is cut short at byte 8"},
                      UnterminatedCase{"cut_in_a_value",
                                       {0x71, 0x00, 0x04, 0x00, 3, 0},
                                       "Inline QoS is cut short at byte 4"},
                      UnterminatedCase{"cut_in_a_length",
                                       {0x71, 0x00, 0x04},
                                       "Inline QoS is cut short at byte 2"},
                      UnterminatedCase{"one_byte", {0x71}, "Inline QoS is cut short at byte 0"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ContentFilterInfo, ValueBytes) {
  ContentFilterInfo info;
  info.filter_result = {1};
  info.filter_signatures = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}};
  // The results come first behind their count, then the signatures behind theirs. A signature is
  // 16 raw bytes with no length of its own.
  EXPECT_EQ(hex(info.to_bytes(false)),
            "01 00 00 00 01 00 00 00 01 00 00 00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e 0f 10");
  info.filter_result = {-2, 3};
  info.filter_signatures.clear();
  // The byte order applies to the counts and the results: -2 is written as ff ff ff fe. An empty
  // signature list still writes its zero count.
  EXPECT_EQ(hex(info.to_bytes(true)), "00 00 00 02 ff ff ff fe 00 00 00 03 00 00 00 00");
  EXPECT_EQ(hex(ContentFilterInfo{}.to_bytes(false)), "00 00 00 00 00 00 00 00");
}

}  // namespace
}  // namespace zorvane::builtin::parameter_list
