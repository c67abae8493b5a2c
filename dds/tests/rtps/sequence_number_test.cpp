/*
 * Checks a 64-bit sequence number held as a signed high word and an unsigned low word, whose value
 * is high * 2^32 + low. Arithmetic, ordering and conversion must all agree with that one value,
 * including across the 32-bit boundary and below zero. Reading takes the high word first whatever
 * the byte order, and a read that fails consumes nothing.
 */
#include "types/sequence_number.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "types/endian_io.hpp"

namespace zorvane::types {
namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();

struct ArithmeticCase {
  SequenceNumber start;
  std::int64_t add;
  SequenceNumber expected;
};

TEST(SequenceNumberTest, ArithmeticCarriesIntoHigh) {
  // The carry passes between the words in both directions. In the sixth row 0x80000000 +
  // 0x80000000 is 2^32, so low becomes 0 and high goes from 2 to 3.
  const ArithmeticCase cases[] = {
      {{0, 0xFFFFFFFF}, 1, {1, 0}},
      {{1, 0}, -1, {0, 0xFFFFFFFF}},
      {{-1, 0xFFFFFFFF}, 1, {0, 0}},
      {{0, 0}, -1, {-1, 0xFFFFFFFF}},
      {{0, 5}, 0x100000000, {1, 5}},
      {{2, 0x80000000}, 0x80000000, {3, 0}},
      {{0x7FFFFFFF, 0xFFFFFFFF}, 1, {std::numeric_limits<std::int32_t>::min(), 0}},  // wraps
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_string(c.start) + " + " + std::to_string(c.add));
    EXPECT_EQ(c.start + c.add, c.expected);
    // Subtracting must undo the addition even in the row that wraps, so both directions need
    // wrapping arithmetic and not signed overflow.
    EXPECT_EQ(c.expected - c.add, c.start);
    SequenceNumber sn = c.start;
    sn += c.add;
    EXPECT_EQ(sn, c.expected);
  }
  SequenceNumber sn{0, 0xFFFFFFFF};
  // The postfix form returns the number from before the step, the prefix form the one after it.
  EXPECT_EQ(sn++, (SequenceNumber{0, 0xFFFFFFFF}));
  EXPECT_EQ(sn, (SequenceNumber{1, 0}));
  EXPECT_EQ(++sn, (SequenceNumber{1, 1}));
  // The difference of two numbers is a plain signed count: 2^32 - (2^32 - 1) = 1, and below -2 *
  // 2^32.
  EXPECT_EQ((SequenceNumber{1, 0}) - (SequenceNumber{0, 0xFFFFFFFF}), 1);
  EXPECT_EQ((SequenceNumber{0, 0}) - (SequenceNumber{2, 0}), -0x200000000);
}

TEST(SequenceNumberTest, ValueRoundTripsAndOrdersSigned) {
  // The values lie at both ends of the range, around zero, and on each side of the step from low
  // into high.
  for (std::int64_t v : {kMin, std::int64_t{-1}, std::int64_t{0}, std::int64_t{1},
                         std::int64_t{0xFFFFFFFF}, std::int64_t{0x100000000}, kMax}) {
    EXPECT_EQ(SequenceNumber::from_value(v).value(), v);
  }
  EXPECT_EQ(SequenceNumber::from_value(-1), (SequenceNumber{-1, 0xFFFFFFFF}));
  // High -1 with low 0, which sorts below zero and every positive number.
  EXPECT_EQ(SEQUENCENUMBER_UNKNOWN.value(), -0x100000000);
  // Ascending: high compares signed, low unsigned.
  const SequenceNumber ascending[] = {{std::numeric_limits<std::int32_t>::min(), 0},
                                      {-1, 0},
                                      {-1, 0xFFFFFFFF},
                                      {0, 0},
                                      {0, 0x80000000},
                                      {0, 0xFFFFFFFF},
                                      {1, 0},
                                      {0x7FFFFFFF, 0xFFFFFFFF}};
  // Neighbours are compared both as word pairs and as 64-bit values, so the two orders cannot
  // drift apart.
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(ascending[i], ascending[i + 1]) << debug_string(ascending[i]);
    EXPECT_LT(ascending[i].value(), ascending[i + 1].value());
  }
  EXPECT_EQ(debug_string(SequenceNumber{-1, 7}), "SequenceNumber { high: -1, low: 7 }");
}

TEST(SequenceNumberTest, ReadsHighThenLowInTheGivenOrder) {
  const Bytes be{0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x00, 0x02, 0x99};
  std::span<const std::uint8_t> stream(be);
  EXPECT_EQ(SequenceNumber::read_from(stream, false), (SequenceNumber{-2, 2}));
  // read_from moves the caller's span past the eight bytes it used, leaving the trailing 0x99 for
  // the next read.
  EXPECT_EQ(stream.size(), 1u);

  const Bytes le{0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x80};
  EXPECT_EQ(SequenceNumber::read_from_slice(le, true), (SequenceNumber{1, 0x80000002}));
  // The same bytes in the other order: each word is swapped by itself, and high still comes first.
  EXPECT_EQ(SequenceNumber::read_from_slice(le, false), (SequenceNumber{0x01000000, 0x02000080}));

  const Bytes seven(7, 0);
  std::span<const std::uint8_t> short_stream(seven);
  auto failed = SequenceNumber::read_from(short_stream, true);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), serialize::SerializeError::Kind::InsufficientData);
  // The span keeps all seven bytes after the failure, so the caller's position is unchanged.
  EXPECT_EQ(short_stream.size(), 7u);
  EXPECT_FALSE(SequenceNumber::read_from_slice(seven, false).has_value());
}

TEST(SequenceNumberTest, ReadEndianU32) {
  const Bytes bytes{0x12, 0x34, 0x56, 0x78, 0xFF};
  EXPECT_EQ(read_endian_u32(bytes, false), 0x12345678u);
  EXPECT_EQ(read_endian_u32(bytes, true), 0x78563412u);
  // Three bytes are too few for a word, while the fifth byte of the full input above is simply
  // ignored.
  EXPECT_FALSE(read_endian_u32(std::span(bytes).first(3), true).has_value());
  EXPECT_FALSE(read_endian_u32({}, false).has_value());
}

}  // namespace
}  // namespace zorvane::types
