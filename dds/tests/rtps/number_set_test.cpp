/*
 * Pins down the edges of the number sets: which sets are valid, which members a bitmap expands to,
 * and which bytes are written. Bit i, counted from the most significant bit of word 0, stands for
 * base + i, and num_bits says how many bits count. Expansion and writing are also run on sets with
 * stray bits or oversized counts, where they must stay within the eight words. Sequence numbers
 * are given as {high, low} and carry between the halves, while fragment numbers are 32 bits and
 * wrap.
 */
#include "types/number_set.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace zorvane::types {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Words left out of the braces are zero, so {0, 1} sets only the lowest bit of word 1.
SequenceNumberSet sn_set(SequenceNumber base, std::uint32_t num_bits, NumberSetBitmap words = {}) {
  return SequenceNumberSet{base, num_bits, words};
}

struct ValidityCase {
  const char* what;
  SequenceNumberSet set;
  bool valid;
};

TEST(SequenceNumberSetTest, Validity) {
  // A valid set has a base of at least 1, no more than 256 bits, and zeros in each word past the
  // last one in use. 33 bits use words 0 and 1, so a value in word 2 is refused. Stray bits inside
  // the last used word are accepted: the 33-bit case with {0, 1} sets bit 63 and still passes.
  const ValidityCase cases[] = {
      {"empty set at base 1", sn_set({0, 1}, 0), true},
      {"base 0", sn_set({0, 0}, 0), false},
      {"negative base", sn_set({-1, 5}, 0), false},
      {"base with only high set", sn_set({1, 0}, 0), true},
      {"256 bits, all words used", sn_set({0, 1}, 256, {1, 1, 1, 1, 1, 1, 1, 1}), true},
      {"257 bits", sn_set({0, 1}, 257), false},
      {"33 bits, word 1 used", sn_set({0, 1}, 33, {0, 1}), true},
      {"33 bits, word 2 not zero", sn_set({0, 1}, 33, {0, 0, 1}), false},
      {"32 bits, word 1 not zero", sn_set({0, 1}, 32, {0, 1}), false},
      {"0 bits, word 0 not zero", sn_set({0, 1}, 0, {1}), false},
      {"0 bits, word 7 not zero", sn_set({0, 1}, 0, {0, 0, 0, 0, 0, 0, 0, 1}), false},
      {"huge bit count", sn_set({0, 1}, 0xFFFFFFFF), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.set.is_valid(), c.valid) << c.what;
  }
}

struct ExpansionCase {
  const char* what;
  SequenceNumberSet set;
  std::vector<SequenceNumber> expected;
};

TEST(SequenceNumberSetTest, ExpandsMostSignificantBitFirst) {
  // In the second-word case 0x80800000 sets bits 32 and 40, which from base 1 give 33 and 41; 41
  // bits are just enough to include the latter. 0x80000001 sets bits 0 and 31, so from base 10 it
  // gives 10 and 41, and cutting num_bits to 31 drops the 41.
  const ExpansionCase cases[] = {
      {"empty", sn_set({0, 1}, 0, {0xFFFFFFFF}), {}},
      {"carry into high", sn_set({0, 0xFFFFFFFF}, 2, {0xC0000000}), {{0, 0xFFFFFFFF}, {1, 0}}},
      {"first and last bit of a word", sn_set({0, 10}, 32, {0x80000001}), {{0, 10}, {0, 41}}},
      {"last bit beyond num_bits", sn_set({0, 10}, 31, {0x80000001}), {{0, 10}}},
      {"second word", sn_set({0, 1}, 41, {0, 0x80800000}), {{0, 33}, {0, 41}}},
      {"bits of word 1 beyond num_bits", sn_set({0, 1}, 34, {0, 0xFFFFFFFF}), {{0, 33}, {0, 34}}},
      {"bit 255", sn_set({0, 1}, 256, {0, 0, 0, 0, 0, 0, 0, 1}), {{0, 256}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto members = c.set.to_vec();
    EXPECT_EQ(members, c.expected);
    // Sized to the members, not to the 256 a set may hold.
    EXPECT_EQ(members.capacity(), members.size());
    // for_each() must visit the same members in the same order as to_vec().
    std::vector<SequenceNumber> walked;
    c.set.for_each([&](SequenceNumber sn) { walked.push_back(sn); });
    EXPECT_EQ(walked, c.expected);
  }
}

TEST(SequenceNumberSetTest, ExpansionStopsAtTheEighthWord) {
  NumberSetBitmap all;
  all.fill(0xFFFFFFFF);
  // The count claims far more bits than the bitmap holds, so the walk must be capped at 256. The
  // base is chosen so that the last member, base + 255, lands exactly on the highest low half
  // without a carry.
  auto members = sn_set({0, 0xFFFFFF00}, 0xFFFFFFFF, all).to_vec();
  ASSERT_EQ(members.size(), 256u);
  EXPECT_EQ(members.front(), (SequenceNumber{0, 0xFFFFFF00}));
  EXPECT_EQ(members.back(), (SequenceNumber{0, 0xFFFFFFFF}));
  EXPECT_EQ(sn_set({0, 1}, 300, all).to_vec().size(), 256u);
}

TEST(SequenceNumberSetTest, WireSize) {
  // Eight bytes of base, four of count, then four for each word begun: 33 bits need two words, 12
  // + 8 = 20, and 255 bits already take all eight, 12 + 32 = 44.
  const std::pair<std::uint32_t, std::size_t> cases[] = {{0, 12},  {1, 16},   {32, 16},
                                                         {33, 20}, {255, 44}, {256, 44}};
  for (auto [bits, size] : cases) EXPECT_EQ(sn_set({0, 1}, bits).wire_size(), size) << bits;
}

TEST(FragmentNumberSetTest, ExpandsWithWrappingBase) {
  EXPECT_EQ((FragmentNumberSet{5, 40, {0, 0x80000000}}.to_vec()), (std::vector<std::uint32_t>{37}));
  // The second member is 0xFFFFFFFF + 1, which wraps to 0; expansion keeps it rather than stopping
  // or skipping.
  EXPECT_EQ((FragmentNumberSet{0xFFFFFFFF, 2, {0xC0000000}}.to_vec()),
            (std::vector<std::uint32_t>{0xFFFFFFFF, 0}));
  EXPECT_EQ((FragmentNumberSet{1, 3, {0xA0000000}}.to_vec()), (std::vector<std::uint32_t>{1, 3}));
  NumberSetBitmap all;
  all.fill(0xFFFFFFFF);
  EXPECT_EQ((FragmentNumberSet{1, 0xFFFFFFFF, all}.to_vec().size()), 256u);
  EXPECT_TRUE((FragmentNumberSet{1, 0, all}.to_vec().empty()));
}

TEST(FragmentNumberSetTest, WritesBaseCountAndUsedWords) {
  const FragmentNumberSet empty{7, 0, {0xFFFFFFFF}};  // words past num_bits are not written
  Bytes out;
  empty.write(out, false);
  EXPECT_EQ(out, (Bytes{0, 0, 0, 7, 0, 0, 0, 0}));
  EXPECT_EQ(empty.wire_size(), 8u);

  // 33 bits spill into a second word, so the size is 4 + 4 + 2 * 4 = 16.
  const FragmentNumberSet two_words{0x01020304, 33, {0x80000000, 0x80000000}};
  EXPECT_EQ(two_words.wire_size(), 16u);
  Bytes be{0xEE};  // appends after what is there
  two_words.write(be, false);
  EXPECT_EQ(be, (Bytes{0xEE, 1, 2, 3, 4, 0, 0, 0, 33, 0x80, 0, 0, 0, 0x80, 0, 0, 0}));
  Bytes le;
  // The flag swaps the bytes within each 32-bit field; the order of the fields and words stays the
  // same.
  two_words.write(le, true);
  EXPECT_EQ(le, (Bytes{4, 3, 2, 1, 33, 0, 0, 0, 0, 0, 0, 0x80, 0, 0, 0, 0x80}));

  std::array<std::uint8_t, 16> exact{};
  auto written = two_words.write(std::span<std::uint8_t>(exact), false);
  ASSERT_TRUE(written.has_value());
  EXPECT_EQ(*written, 16u);
  // Skips the 0xEE that was in the vector beforehand; both overloads must produce the same bytes.
  EXPECT_EQ(Bytes(exact.begin(), exact.end()), Bytes(be.begin() + 1, be.end()));
}

TEST(FragmentNumberSetTest, FixedAreaFailsAtTheFirstWordThatDoesNotFit) {
  const FragmentNumberSet set{0x01020304, 33, {0x80000000, 0x80000000}};
  // Base and count take 8 of the 10 bytes, and the first bitmap word needs 4 where 2 remain.
  std::array<std::uint8_t, 10> area;
  area.fill(0xAA);
  auto written = set.write(std::span<std::uint8_t>(area), false);
  ASSERT_FALSE(written.has_value());
  EXPECT_EQ(written.error().kind(), serialize::SerializeError::Kind::SerializationError);
  // Base and count stay written; the two bytes left are untouched.
  EXPECT_EQ(Bytes(area.begin(), area.end()), (Bytes{1, 2, 3, 4, 0, 0, 0, 33, 0xAA, 0xAA}));
  // With no room at all, even the base fails.
  EXPECT_FALSE(set.write(std::span<std::uint8_t>(), true).has_value());
}

TEST(FragmentNumberSetTest, OversizedCountWritesAtMostEightWords) {
  NumberSetBitmap all;
  all.fill(0x01010101);
  // 1000 bits would call for 32 words. Size and output are both capped at eight, 8 + 32 = 40
  // bytes, so an area sized by wire_size() is enough.
  const FragmentNumberSet set{1, 1000, all};
  EXPECT_EQ(set.wire_size(), 40u);
  Bytes out;
  set.write(out, true);
  EXPECT_EQ(out.size(), 40u);
  std::array<std::uint8_t, 40> area{};
  EXPECT_EQ(set.write(std::span<std::uint8_t>(area), true), 40u);
}

TEST(NumberSetTest, DiagnosticForms) {
  // All eight words are printed, in decimal, whatever num_bits says; 0x80000000 appears as
  // 2147483648.
  EXPECT_EQ(debug_string(FragmentNumberSet{5, 40, {0, 0x80000000}}),
            "FragmentNumberSet { bitmap_base: 5, num_bits: 40, bitmap: [0, 2147483648, 0, 0, 0, "
            "0, 0, 0] }");
  EXPECT_EQ(debug_string(sn_set({0, 1}, 1, {0x80000000})),
            "SequenceNumberSet { bitmap_base: SequenceNumber { high: 0, low: 1 }, num_bits: 1, "
            "bitmap: [2147483648, 0, 0, 0, 0, 0, 0, 0] }");
}

}  // namespace
}  // namespace zorvane::types
