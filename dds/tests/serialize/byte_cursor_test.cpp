/*
 * Checks the bounds, byte order and failure rules of two byte readers and of the count check
 * beside them. A ByteCursor reports a short read as an error, and the caller may move it and read
 * on. A StickyCursor wraps one and keeps its first failure, after which reads give zero and do not
 * move, so a caller can look for the error once at the end. The input counts from 1 to 8, which
 * makes a wrong offset or byte order show up in the value read.
 */
#include "serialize/byte_cursor.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace zorvane::serialize {
namespace {

constexpr auto kShortage = SerializeError::Kind::InsufficientData;

const std::vector<std::uint8_t> kCursorBytes = {1, 2, 3, 4, 5, 6, 7, 8};

TEST(ByteCursor, TakeAtTheBoundaries) {
  struct Case {
    std::size_t start;
    std::size_t n;
    bool ok;
  } cases[] = {
      {0, 8, true},   // exact fit
      {0, 9, false},  // one short
      {8, 0, true},   // nothing, at the end
      {8, 1, false},  {7, 1, true},
      {3, 6, false},  {10, 0, true},  // past the end (aligned there), nothing asked
      {10, 1, false},
  };
  for (const auto& c : cases) {
    ByteCursor cursor(kCursorBytes, true);
    cursor.set_pos(c.start);
    auto bytes = cursor.take(c.n);
    ASSERT_EQ(bytes.has_value(), c.ok) << c.start << " " << c.n;
    if (c.ok) {
      EXPECT_EQ(bytes->size(), c.n);
      EXPECT_EQ(cursor.pos(), c.start + c.n);
      // An empty take has no first byte, and its start may lie at or past the end of kCursorBytes.
      if (c.n != 0) {
        EXPECT_EQ((*bytes)[0], kCursorBytes[c.start]);
      }
    } else {
      EXPECT_EQ(bytes.error().kind(), kShortage);
      EXPECT_EQ(cursor.pos(), c.start) << "a failed take leaves the position";
    }
  }
}

TEST(ByteCursor, TypedReadsInBothByteOrders) {
  ByteCursor little(kCursorBytes, true);
  EXPECT_EQ(*little.read<std::uint16_t>(), 0x0201u);
  EXPECT_EQ(*little.read<std::uint32_t>(), 0x06050403u);
  // Six bytes are used and two are left. The failed read stays at 6, so the 16-bit read below
  // still gets 07 08.
  EXPECT_EQ(little.read<std::uint32_t>().error().kind(), kShortage);
  EXPECT_EQ(little.pos(), 6u);
  EXPECT_EQ(*little.read<std::int16_t>(), 0x0807);
  EXPECT_EQ(little.remaining(), 0u);

  ByteCursor big(kCursorBytes, false);
  EXPECT_EQ(*big.read<std::uint64_t>(), 0x0102030405060708u);
  EXPECT_FALSE(big.little_endian());
  EXPECT_TRUE(little.little_endian());
  // swapping() takes whether to swap, not the byte order. Passing on the flag of a big-endian
  // cursor must give big-endian again on any host.
  EXPECT_EQ(ByteCursor::swapping(kCursorBytes, big.swap()).little_endian(), false);
}

// The sum of origin and position is what gets aligned. With origin 4 and position 1, the sum 5
// goes up to 8, which is position 4. With position 5 the sum 9 goes up to 16, position 12, which
// may lie past the end.
TEST(ByteCursor, AlignmentRelativeToTheOrigin) {
  struct Case {
    std::size_t origin;
    std::size_t start;
    std::size_t alignment;
    std::size_t aligned;
  } cases[] = {
      {0, 1, 4, 4},  {0, 4, 4, 4}, {4, 1, 8, 4},
      {4, 5, 8, 12}, {0, 7, 8, 8},  // onto the end exactly
      {0, 5, 2, 6},  {1, 0, 4, 3}, {0, 3, 1, 3},
  };
  for (const auto& c : cases) {
    ByteCursor cursor(kCursorBytes, true, c.origin);
    cursor.set_pos(c.start);
    cursor.align(c.alignment);
    EXPECT_EQ(cursor.pos(), c.aligned) << c.origin << " " << c.start << " " << c.alignment;
  }
}

// Aligning comes first and is not undone when the read fails: 5 goes to 8, past the six bytes.
// What remains is then 0 and does not wrap below zero. Setting the position makes the cursor
// usable again.
TEST(ByteCursor, AlignedReadPastTheEndKeepsTheAlignedPosition) {
  ByteCursor cursor(std::span<const std::uint8_t>(kCursorBytes).first(6), true);
  cursor.set_pos(5);
  EXPECT_EQ(cursor.read_aligned<std::uint32_t>(4).error().kind(), kShortage);
  EXPECT_EQ(cursor.pos(), 8u);
  EXPECT_EQ(cursor.remaining(), 0u);
  cursor.set_pos(1);
  EXPECT_EQ(*cursor.read_aligned<std::uint16_t>(2), 0x0403u);
  EXPECT_EQ(cursor.pos(), 4u);
}

// The product of count and size may exceed 64 bits, so the check cannot simply multiply. An
// element size of 0 fits even into nothing, so a check that divides must treat it apart.
TEST(ByteCursor, FitsGuardsCountsWithoutWrapping) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  struct Case {
    std::uint64_t count;
    std::uint64_t size;
    std::uint64_t available;
    bool fits;
  } cases[] = {
      {2, 4, 8, true},   // exact fit
      {3, 3, 8, false},  // one short
      {0, 4, 0, true},
      {8, 0, 0, true},
      {9, 1, 8, false},
      {kMax, 1, kMax, true},
      {kMax, 2, kMax, false},                       // wraps to kMax - 1 without the check
      {std::uint64_t{1} << 63, 2, 8, false},        // wraps to 0
      {(std::uint64_t{1} << 62) + 1, 4, 8, false},  // wraps to 4
      {0xFFFFFFFF, 0xFFFFFFFF, kMax, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(count_fits(c.count, c.size, c.available), c.fits)
        << c.count << " * " << c.size << " <= " << c.available;
  }
  ByteCursor cursor(kCursorBytes, true);
  cursor.set_pos(4);
  EXPECT_TRUE(cursor.fits(1, 4));
  EXPECT_FALSE(cursor.fits(1, 5));
  EXPECT_FALSE(cursor.fits(std::uint64_t{1} << 62, 4));
  // Past the end nothing remains, so a count of zero still fits and a single byte does not.
  cursor.set_pos(12);
  EXPECT_TRUE(cursor.fits(0, 4));
  EXPECT_FALSE(cursor.fits(1, 1));
}

TEST(StickyCursor, KeepsTheFirstFailure) {
  StickyCursor cursor(ByteCursor(kCursorBytes, false));
  EXPECT_EQ(cursor.read<std::uint32_t>(), 0x01020304u);
  EXPECT_EQ(cursor.read<std::uint64_t>(), 0u);  // four bytes short
  ASSERT_TRUE(cursor.failed());
  EXPECT_EQ(cursor.error().kind(), kShortage);
  // Later reads are no-ops, even ones that would fit, and a later failure is not kept.
  EXPECT_EQ(cursor.read<std::uint8_t>(), 0u);
  EXPECT_FALSE(cursor.take(1));
  cursor.fail(SerializeError::deserialization("later"));
  EXPECT_EQ(cursor.error().kind(), kShortage);
  EXPECT_EQ(cursor.pos(), 4u);
}

// The caller can record a failure of its own, for bytes that are present but hold a bad value. The
// aligned read after it does not even align: the position stays at 2, where a working cursor would
// have gone to 4 first.
TEST(StickyCursor, KeepsARecordedFailure) {
  StickyCursor cursor(ByteCursor(kCursorBytes, true, 0));
  EXPECT_EQ(cursor.read_aligned<std::uint16_t>(2), 0x0201u);
  cursor.fail(SerializeError::deserialization("bad field"));
  EXPECT_EQ(cursor.read_aligned<std::uint32_t>(4), 0u);
  EXPECT_EQ(cursor.pos(), 2u);
  EXPECT_EQ(cursor.error().text(), "bad field");
  EXPECT_FALSE(cursor.ok());
}

}  // namespace
}  // namespace zorvane::serialize
