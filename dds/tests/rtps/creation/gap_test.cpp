/*
 * Checks how lists of irrelevant sequence numbers become RTPS GAP submessages, and how those are
 * packed into messages of bounded size. Most tests pass plain integers through sns() and
 * gap_messages() to create_gap_messages, then either compare raw bytes or parse the result back
 * with gaps_in(). The last two tests call the single-submessage builder and the range variant
 * directly. The tests share no state, so their order does not matter.
 */
#include <gtest/gtest.h>

#include "creation_test_util.hpp"
#include "rtps/messages/creation/gap.hpp"

namespace zorvane::rtps::messages::creation {
namespace {

using namespace test_support;
using types::SequenceNumber;

std::vector<SequenceNumber> sns(std::initializer_list<std::int64_t> values) {
  std::vector<SequenceNumber> out;
  for (auto v : values) out.push_back(SequenceNumber::from_value(v));
  return out;
}

// Keeps message order and the submessage order within each message, so the tests can index the
// result. Submessages of other kinds in the same message are passed over.
std::vector<submessages::Gap> gaps_in(const std::vector<serialize::SharedBytes>& messages) {
  std::vector<submessages::Gap> out;
  for (const auto& bytes : messages) {
    for (const auto& submessage : parse(bytes_of(bytes)).submessages) {
      if (const auto* gap = submessage.get_if<submessages::Gap>()) out.push_back(*gap);
    }
  }
  return out;
}

std::vector<serialize::SharedBytes> gap_messages(std::vector<SequenceNumber> list,
                                                 std::size_t max_message_size = 65000) {
  auto messages = create_gap_messages(kSenderPrefix, kOwnPrefix, kSedpReader, kSedpWriter, list,
                                      max_message_size);
  // A failed call is recorded here and turned into an empty list, so the caller's size check stops
  // the test before it indexes anything.
  EXPECT_TRUE(messages.has_value());
  return messages ? *messages : std::vector<serialize::SharedBytes>{};
}

TEST(GapMessages, RunThenBitmap) {
  // 5..7 contiguous, then 9 as bit 1 of a set based at 8.
  const auto messages = gap_messages(sns({9, 5, 7, 6}));
  ASSERT_EQ(messages.size(), 1u);
  // Length 0x20 is 32: two 4-byte entity ids, two 8-byte sequence numbers, the 4-byte bit count
  // and one bitmap word. Bits count from the most significant end, so bit 1 is 0x40000000, sent as
  // 00 00 00 40.
  EXPECT_EQ(bytes_of(messages[0]),
            from_hex(kToOwnHex + " 08 01 20 00 00 00 03 c7 00 00 03 c2 00 00 00 00 05 00 00 00"
                                 " 00 00 00 00 08 00 00 00 02 00 00 00 00 00 00 40"));
}

TEST(GapMessages, NumbersBeyondTheWindowStartANewGap) {
  const auto messages = gap_messages(sns({1, 300}));
  ASSERT_EQ(messages.size(), 1u);
  const auto gaps = gaps_in(messages);
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_EQ(gaps[0].gap_start, (SequenceNumber{0, 1}));
  EXPECT_EQ(gaps[0].gap_list.bitmap_base, (SequenceNumber{0, 2}));
  EXPECT_EQ(gaps[0].gap_list.num_bits, 0u);
  EXPECT_EQ(gaps[1].gap_start, (SequenceNumber{0, 300}));
  EXPECT_EQ(gaps[1].gap_list.bitmap_base, (SequenceNumber{0, 301}));
  EXPECT_EQ(gaps[1].gap_list.num_bits, 0u);
}

TEST(GapMessages, WindowEdgeAndDuplicates) {
  // 2 + 255 is the set's last bit; 2 + 256 opens the next GAP; the repeated 1 makes no bit.
  const auto gaps = gaps_in(gap_messages(sns({1, 1, 4, 257, 258})));
  ASSERT_EQ(gaps.size(), 2u);
  EXPECT_EQ(gaps[0].gap_start, (SequenceNumber{0, 1}));
  EXPECT_EQ(gaps[0].gap_list.bitmap_base, (SequenceNumber{0, 2}));
  EXPECT_EQ(gaps[0].gap_list.to_vec(), sns({4, 257}));
  // The count runs from the base to the highest number held: 257 - 2 + 1 = 256, the most a set can
  // have.
  EXPECT_EQ(gaps[0].gap_list.num_bits, 256u);
  EXPECT_EQ(gaps[1].gap_start, (SequenceNumber{0, 258}));
}

TEST(GapMessages, SplitAtTheMaximumMessageSize) {
  // 36 bytes to start, 32 per GAP: two GAPs make exactly 100, which still fits.
  const auto messages = gap_messages(sns({1, 300, 600, 900, 1200}), 100);
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0].size(), 100u);
  EXPECT_EQ(messages[1].size(), 100u);
  // The numbers lie 300 apart, so each needs its own GAP. They pack as 2 + 2 + 1, and the last
  // message is 36 + 32 = 68 bytes.
  EXPECT_EQ(messages[2].size(), 68u);
  EXPECT_EQ(gaps_in(messages).size(), 5u);
}

TEST(GapMessages, EmptyListGivesNoMessage) { EXPECT_TRUE(gap_messages({}).empty()); }

TEST(GapSubmessage, EmptyListIsRefused) {
  std::span<const SequenceNumber> empty;
  auto gap = build_gap_submessage(kSedpReader, kSedpWriter, empty);
  ASSERT_FALSE(gap.has_value());
  EXPECT_EQ(gap.error().message(), "Gap list cannot be empty");
}

TEST(GapMessage, RangeIsInclusive) {
  auto bytes = create_gap_message(kSenderPrefix, {kOwnPrefix, kSedpReader}, kSedpReader,
                                  kSedpWriter, {0, 3}, {0, 6});
  ASSERT_TRUE(bytes.has_value());
  // The gap starts at 3 and the base is 7, one past the inclusive end 6. With no bits set there is
  // no bitmap word, so the length is 0x1c (28) rather than 32.
  EXPECT_EQ(bytes_of(*bytes),
            from_hex(kToOwnHex + " 08 01 1c 00 00 00 03 c7 00 00 03 c2 00 00 00 00 03 00 00 00"
                                 " 00 00 00 00 07 00 00 00 00 00 00 00"));
}

}  // namespace
}  // namespace zorvane::rtps::messages::creation
