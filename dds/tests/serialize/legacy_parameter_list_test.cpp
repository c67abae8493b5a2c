// The simple list reader of the participant-data fallback and DATA_FRAG parsers: unpadded items
// up to a sentinel, which every list must have.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "builtin/parameter_list/legacy_parameter_list.hpp"
#include "builtin/parameter_list/parameter_list.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::builtin::parameter_list {
namespace {

using serialize::cdr::test::Bytes;
using serialize::cdr::test::hex;

TEST(LegacyParameterList, SentinelAloneInBothByteOrders) {
  EXPECT_TRUE(read_legacy_parameter_list(std::vector<std::uint8_t>{1, 0, 0, 0}, false)->empty());
  EXPECT_TRUE(read_legacy_parameter_list(std::vector<std::uint8_t>{0, 1, 0, 0}, true)->empty());
}

TEST(LegacyParameterList, ItemsAreUnpaddedAndUnknownIdsMapped) {
  Bytes b;
  b.u16(0x0005).u16(4).raw({'a', 'b', 'c', 0});
  b.u16(0x7777).u16(3).raw({1, 2, 3});
  b.u16(0x0070).u16(0).u16(0x0001).u16(0);
  auto read = read_legacy_parameter_list(b.data(), false);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 3u);
  EXPECT_EQ((*read)[0].parameter_id, 0x0005);
  EXPECT_EQ((*read)[0].length, 4);
  EXPECT_EQ(hex((*read)[0].value.view()), "61 62 63 00");
  EXPECT_EQ((*read)[1].parameter_id, 0xffff);
  EXPECT_EQ(hex((*read)[1].value.view()), "01 02 03");
  EXPECT_EQ((*read)[2].parameter_id, 0x0070);
  EXPECT_FALSE(read->on_heap());
}

TEST(LegacyParameterList, ShortagesFailTheWholeRead) {
  const std::vector<std::vector<std::uint8_t>> cases{
      {},
      {0x05, 0x00, 0x04, 0x00, 1, 2, 3, 4},  // no sentinel
      {0x05, 0x00, 0x08, 0x00, 1, 2, 3, 4},  // value longer than what remains
      {0x05, 0x00, 0x00, 0x00, 0x01},        // cut in the sentinel's id
      {0x01, 0x00, 0x04, 0x00, 0, 0},        // sentinel value short
  };
  for (const auto& bytes : cases) {
    auto read = read_legacy_parameter_list(bytes, false);
    ASSERT_FALSE(read) << hex(bytes);
    EXPECT_EQ(read.error(), serialize::SerializeError::insufficient_data());
  }
  // A sentinel's value is consumed and ignored.
  const std::vector<std::uint8_t> sentinel_with_value{0x01, 0x00, 0x04, 0x00, 9, 9, 9, 9, 7};
  serialize::cdr::Xcdr1Reader input(sentinel_with_value, false);
  EXPECT_TRUE(read_legacy_parameter_list(input)->empty());
  EXPECT_EQ(input.pos(), 8u);
}

TEST(LegacyParameterList, ReadsEveryListTheWriterMakes) {
  // A value of more than 32767 bytes, the writer's limit and the padding it adds.
  std::vector<std::uint8_t> large(40000, 5);
  const Parameter list[] = {{0x0005, ParameterValue::make<ParameterValueKind::TopicName>("abc")},
                            {0x0052, ParameterValue::unknown(large)},
                            {0x002c, ParameterValue::unknown(std::span(large).first(5))}};
  for (bool big_endian : {false, true}) {
    auto bytes = serialize_parameter_list(big_endian, list);
    ASSERT_TRUE(bytes);
    auto read = read_legacy_parameter_list_at(std::span(*bytes).subspan(4), big_endian);
    ASSERT_TRUE(read) << big_endian;
    ASSERT_EQ(read->size(), 3u);
    EXPECT_EQ((*read)[1].length, 40000);
    EXPECT_EQ((*read)[1].value.size(), 40000u);
    EXPECT_TRUE((*read)[1].value.on_heap());
    EXPECT_EQ((*read)[2].length, 8);
    EXPECT_EQ(hex((*read)[2].value.view()), "05 05 05 05 05 00 00 00");
  }
}

}  // namespace
}  // namespace zorvane::builtin::parameter_list
