/*
 * Checks how missing fragment numbers become NACK_FRAG submessages, which carry a base, a bitmap
 * of up to 256 bits and a count. nack_frags() calls the creation function for one fixed writer
 * sequence number, and nack_frags_in() parses the messages back into submessages. The returned
 * next_count is as important as the bytes, since it is the count to use for a following call. The
 * last test exercises the window builder alone.
 */
#include <gtest/gtest.h>

#include "creation_test_util.hpp"
#include "rtps/messages/creation/nack_frag.hpp"

namespace zorvane::rtps::messages::creation {
namespace {

using namespace test_support;

std::vector<submessages::NackFrag> nack_frags_in(const NackFragMessages& made) {
  std::vector<submessages::NackFrag> out;
  for (const auto& bytes : made.messages) {
    for (const auto& submessage : parse(bytes_of(bytes)).submessages) {
      if (const auto* nack = submessage.get_if<submessages::NackFrag>()) out.push_back(*nack);
    }
  }
  return out;
}

// The sequence number {0, 12} is fixed here and shows up as 0c in the expected bytes. A failed
// call is recorded and gives an empty result, which the callers' size checks catch.
NackFragMessages nack_frags(std::vector<std::uint32_t> missing, std::int32_t count) {
  auto made = create_nack_frag_messages(kSenderPrefix, kOwnPrefix, kSedpReader, kSedpWriter,
                                        {0, 12}, std::move(missing), count);
  EXPECT_TRUE(made.has_value());
  return made ? *made : NackFragMessages{};
}

TEST(NackFragMessages, SortsAndDropsDuplicates) {
  const NackFragMessages made = nack_frags({3, 3, 1}, 4);
  ASSERT_EQ(made.messages.size(), 1u);
  const Bytes bytes = bytes_of(made.messages[0]);
  // After the header, INFO_DST and INFO_TS (time not fixed): the NACK_FRAG.
  ASSERT_EQ(bytes.size(), 48u + 36u);
  EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 36), from_hex(kToOwnHex));
  EXPECT_EQ(Bytes(bytes.begin() + 36, bytes.begin() + 40), from_hex("09 01 08 00"));
  // Base 1 with 3 bits covers fragments 1 to 3. Fragments 1 and 3 set bits 0 and 2 from the most
  // significant end, giving 0xa0000000, sent as 00 00 00 a0. The count 4 follows the bitmap.
  EXPECT_EQ(Bytes(bytes.begin() + 48, bytes.end()),
            from_hex("12 01 20 00 00 00 03 c7 00 00 03 c2 00 00 00 00 0c 00 00 00"
                     " 01 00 00 00 03 00 00 00 00 00 00 a0 04 00 00 00"));
  EXPECT_EQ(made.next_count, 5);
}

TEST(NackFragMessages, EachWindowCarriesItsOwnCount) {
  // 1..600 spans three 256-fragment windows; a writer drops a NACK_FRAG whose count it has
  // seen, so sharing one count would lose the second and third window.
  std::vector<std::uint32_t> missing;
  // Descending input means the windows come out right only if the numbers are sorted first.
  for (std::uint32_t n = 600; n >= 1; --n) missing.push_back(n);
  const NackFragMessages made = nack_frags(missing, 7);
  const auto nacks = nack_frags_in(made);
  ASSERT_EQ(nacks.size(), 3u);
  EXPECT_EQ(nacks[0].count, 7u);
  EXPECT_EQ(nacks[1].count, 8u);
  EXPECT_EQ(nacks[2].count, 9u);
  EXPECT_EQ(made.next_count, 10);
  EXPECT_EQ(nacks[0].fragment_number_state.bitmap_base, 1u);
  EXPECT_EQ(nacks[0].fragment_number_state.num_bits, 256u);
  EXPECT_EQ(nacks[1].fragment_number_state.bitmap_base, 257u);
  EXPECT_EQ(nacks[2].fragment_number_state.bitmap_base, 513u);
  // The last window runs from 513 to 600, which is 600 - 513 + 1 = 88 bits.
  EXPECT_EQ(nacks[2].fragment_number_state.num_bits, 88u);
  std::size_t total = 0;
  for (const auto& nack : nacks) total += nack.fragment_number_state.to_vec().size();
  EXPECT_EQ(total, 600u);
}

TEST(NackFragMessages, CountsGoOnAcrossMessagesAndWrap) {
  // 48 + 64 (a full window) + 36 passes 130: the window of 300 opens a second message.
  const ScopedEnv max("ZORVANE_MAX_MESSAGE_SIZE", "130");
  const NackFragMessages made = nack_frags({1, 256, 300, 600}, 0x7fffffff);
  ASSERT_EQ(made.messages.size(), 2u);
  const auto nacks = nack_frags_in(made);
  ASSERT_EQ(nacks.size(), 3u);
  EXPECT_EQ(nacks[0].count, 0x7fffffffu);
  EXPECT_EQ(nacks[1].count, 0x80000000u);
  EXPECT_EQ(nacks[2].count, 0x80000001u);
  // The count passes from 0x7fffffff to 0x80000000 as an unsigned value would. In the signed
  // next_count this is a negative number, hence the cast.
  EXPECT_EQ(made.next_count, static_cast<std::int32_t>(0x80000002u));
}

TEST(NackFragMessages, EmptyListGivesNothingAndKeepsTheCount) {
  const NackFragMessages made = nack_frags({}, 3);
  EXPECT_TRUE(made.messages.empty());
  EXPECT_EQ(made.next_count, 3);
}

// A full window from 0xffffff80 would end at base + 255, which does not fit in 32 bits and would
// wrap to 0x7f. The set has to stop at 0xffffffff, giving 128 bits. The builder also advances the
// span past what it took, so an empty span shows that nothing was left for another window.
TEST(FragmentNumberSet, WindowAtTheTopOfTheRangeDoesNotWrap) {
  const std::vector<std::uint32_t> sorted{0xffffff80u, 0xfffffffeu, 0xffffffffu};
  std::span<const std::uint32_t> remaining(sorted);
  const auto set = build_fragment_number_set(remaining);
  EXPECT_TRUE(remaining.empty());
  EXPECT_EQ(set.bitmap_base, 0xffffff80u);
  EXPECT_EQ(set.num_bits, 128u);
  EXPECT_EQ(set.to_vec(), sorted);
}

}  // namespace
}  // namespace zorvane::rtps::messages::creation
