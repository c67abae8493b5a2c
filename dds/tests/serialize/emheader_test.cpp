#include "serialize/cdr/emheader.hpp"

#include <gtest/gtest.h>

#include "serialize/byte_order.hpp"
#include "serialize/cdr_test_util.hpp"

namespace zorvane::serialize::cdr {
namespace {

using test::Bytes;
using test::error_text;

constexpr std::uint32_t lc(std::uint32_t code) { return code << 28; }

TEST(EmHeader, LengthCodeTableInBothByteOrders) {
  struct Case {
    std::uint32_t word;
    std::uint32_t next;  // the word after the header
    EmHeader expected;
  } cases[] = {
      {lc(0) | 7, 0, {7, 1, false, 4}},
      {lc(1) | 7, 0, {7, 2, false, 4}},
      {lc(2) | 7, 0, {7, 4, false, 4}},
      {lc(3) | 7, 0, {7, 8, false, 4}},
      {0x80000001, 0, {1, 1, true, 4}},
      {lc(3) | 0x0fffffff, 0, {0x0fffffff, 8, false, 4}},
      {lc(4) | 5, 6, {5, 6, false, 8}},
      {lc(5) | 5, 12, {5, 16, false, 4}},
      {0x80000000 | lc(6) | 9, 3, {9, 16, true, 4}},
      {lc(7) | 9, 2, {9, 20, false, 4}},
      {lc(4) | 0x0fffffff, 0, {0x0fffffff, 0, false, 8}},
  };
  for (bool little : {true, false}) {
    for (const auto& c : cases) {
      // Two leading bytes: the header is decoded at its position, not at 0.
      Bytes bytes(little);
      bytes.raw({0xee, 0xee}).u32(c.word).u32(c.next).zeros(24);
      auto header = parse_emheader(bytes.data().data(), bytes.size(), 2, needs_swap(little));
      ASSERT_TRUE(header) << error_text(header);
      EXPECT_EQ(*header, c.expected) << std::hex << "word 0x" << c.word << " little " << little;
    }
  }
}

TEST(EmHeader, ShortDataIsInsufficient) {
  const bool swap = needs_swap(true);
  struct Case {
    std::uint32_t word;
    std::uint32_t next;
    std::size_t tail;  // bytes kept after the 8 of header word and next word
    bool ok;
  } cases[] = {
      // NEXTINT sizes are checked against what remains: header plus size must be there.
      {lc(4) | 1, 6, 6, true},
      {lc(4) | 1, 6, 5, false},
      {lc(5) | 1, 12, 12, true},  // the value is 4 + 12 bytes from just after the header
      {lc(5) | 1, 12, 11, false},
      {lc(6) | 1, 3, 12, true},
      {lc(6) | 1, 3, 11, false},
      {lc(7) | 1, 2, 16, true},
      {lc(7) | 1, 2, 15, false},
      // Sizes that would wrap in 32 bits (4 + 4 * 2^30, 4 + 8 * 2^29) stay unwrapped.
      {lc(6) | 1, 0x40000000, 64, false},
      {lc(7) | 1, 0x20000000, 64, false},
      {lc(7) | 1, 0xffffffff, 64, false},
      {lc(4) | 1, 0xffffffff, 64, false},
  };
  for (const auto& c : cases) {
    Bytes bytes;
    bytes.u32(c.word).u32(c.next).zeros(c.tail);
    auto header = parse_emheader(bytes.data().data(), bytes.size(), 0, swap);
    EXPECT_EQ(error_text(header), c.ok ? "ok" : "Insufficient data for operation")
        << std::hex << "word 0x" << c.word << " next 0x" << c.next << " tail " << c.tail;
  }

  Bytes word_only;
  word_only.u32(lc(2) | 1);
  // A fixed-size code needs only its 4 bytes; its value is checked by the value's read.
  EXPECT_TRUE(parse_emheader(word_only.data().data(), 4, 0, swap));
  EXPECT_FALSE(parse_emheader(word_only.data().data(), 3, 0, swap));
  EXPECT_FALSE(parse_emheader(word_only.data().data(), 4, 1, swap));
  EXPECT_FALSE(parse_emheader(word_only.data().data(), 4, 9, swap));
  for (std::uint32_t code = 4; code < 8; ++code) {
    Bytes seven;
    seven.u32(lc(code) | 1).raw({0, 0, 0});
    EXPECT_FALSE(parse_emheader(seven.data().data(), seven.size(), 0, swap)) << code;
  }
}

}  // namespace
}  // namespace zorvane::serialize::cdr
