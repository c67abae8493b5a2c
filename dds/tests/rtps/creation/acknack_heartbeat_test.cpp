/*
 * Checks the ACKNACK and HEARTBEAT builders, partly against exact wire bytes and partly by parsing
 * the result back. Every message starts with the RTPS header and an INFO_DST, so the submessage
 * under test is at index 1. The byte comparisons pin lengths, flags and field order; the parsed
 * ones pin what a receiver makes of them.
 */
#include <gtest/gtest.h>

#include "creation_test_util.hpp"
#include "rtps/messages/creation/acknack.hpp"
#include "rtps/messages/creation/heartbeat.hpp"

namespace zorvane::rtps::messages::creation {
namespace {

using namespace test_support;
using types::SequenceNumber;

// The count is fixed at 7, the closing 07 00 00 00 of the expected bytes. A failed build is
// recorded without stopping, as a gtest ASSERT cannot be used in a function that returns a value;
// the empty result then fails the caller's check too.
Bytes acknack(std::vector<SequenceNumber> missing, SequenceNumber base) {
  auto bytes =
      create_acknack_message(kSenderPrefix, kOwnPrefix, kSedpReader, kSedpWriter, missing, 7, base);
  EXPECT_TRUE(bytes.has_value());
  return bytes ? bytes_of(*bytes) : Bytes{};
}

// Flags 03 are little-endian plus final. The 0x18 = 24 body bytes are two ids (8), the base (8), a
// bit count of zero (4) and the count (4), with no bitmap word.
TEST(AckNackMessage, EmptyListIsAFinalAcknowledgement) {
  EXPECT_EQ(acknack({}, {0, 5}),
            from_hex(kToOwnHex + " 06 03 18 00 00 00 03 c7 00 00 03 c2"
                                 " 00 00 00 00 05 00 00 00 00 00 00 00 07 00 00 00"));
}

// The bit count runs just to the highest missing number: 45 - 5 + 1 = 41 = 0x29. Two bitmap words
// add 8 bytes to the 24 of an empty set, hence length 0x20.
TEST(AckNackMessage, SetReachesTheHighestMissingNumber) {
  // Base + 40 is bit 40: the second word's ninth bit; two words on the wire.
  EXPECT_EQ(acknack({{0, 45}}, {0, 5}),
            from_hex(kToOwnHex +
                     " 06 01 20 00 00 00 03 c7 00 00 03 c2 00 00 00 00 05 00 00 00 29 00 00 00"
                     " 00 00 00 00 00 00 80 00 07 00 00 00"));
}

TEST(AckNackMessage, NumbersOutsideTheWindowAreIgnored) {
  // Below the base, 256 past it, and a base above 2^32 so the difference needs 64 bits.
  const SequenceNumber base{1, 10};
  // The window is base to base + 255, so base + 256 is the first number dropped at the top. The
  // repeated base + 3 sets a single bit.
  const RtpsMessage message =
      parse(acknack({base - 1, base + 256, base + 255, base + 3, base + 3}, base));
  ASSERT_EQ(message.submessages.size(), 2u);
  const auto* body = message.submessages[1].get_if<submessages::AckNack>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(message.submessages[1].header.flags, 0x01);
  EXPECT_EQ(body->reader_sn_state.bitmap_base, base);
  EXPECT_EQ(body->reader_sn_state.num_bits, 256u);
  EXPECT_EQ(body->reader_sn_state.to_vec(), (std::vector<SequenceNumber>{base + 3, base + 255}));
}

// Final depends on the list as given, not on what is left of it: number 1 lies below base 5, so
// the set is empty, yet the flags stay 01.
TEST(AckNackMessage, AllOutsideTheWindowStillIsNotFinal) {
  const RtpsMessage message = parse(acknack({{0, 1}}, {0, 5}));
  ASSERT_EQ(message.submessages.size(), 2u);
  EXPECT_EQ(message.submessages[1].header.flags, 0x01);
  EXPECT_EQ(message.submessages[1].header.octets_to_next_header, 24);
}

// Final adds 0x02 and liveliness adds 0x04 to the little-endian bit 0x01.
TEST(HeartbeatMessage, FlagsFollowFinalAndLiveliness) {
  struct Case {
    bool final;
    bool liveliness;
    std::uint8_t flags;
  };
  for (const Case c : {Case{false, false, 0x01}, Case{true, false, 0x03}, Case{false, true, 0x05},
                       Case{true, true, 0x07}}) {
    SCOPED_TRACE(int{c.flags});
    const types::Guid reader{kOwnPrefix, kSedpReader};
    auto bytes = create_heartbeat_message(kSenderPrefix, reader, 9, kSedpReader, kSedpWriter,
                                          {0, 2}, {0, 4}, c.final, c.liveliness);
    ASSERT_TRUE(bytes.has_value());
    char flags[3];
    std::snprintf(flags, sizeof flags, "%02x", c.flags);
    EXPECT_EQ(bytes_of(*bytes), from_hex(kToOwnHex + " 07 " + flags +
                                         " 1c 00 00 00 03 c7 00 00 03 c2 00 00 00 00 02 00 00 00"
                                         " 00 00 00 00 04 00 00 00 09 00 00 00"));
  }
}

TEST(HeartbeatMessage, EmptyCacheRangeIsWrittenAsGiven) {
  // An empty cache announces max + 1 .. max; the receiver takes it as "holds none".
  auto bytes = create_heartbeat_message(kSenderPrefix, {kOwnPrefix, kSedpReader}, 1, kSedpReader,
                                        kSedpWriter, {0, 4}, {0, 3}, false, false);
  ASSERT_TRUE(bytes.has_value());
  const RtpsMessage message = parse(bytes_of(*bytes));
  ASSERT_EQ(message.submessages.size(), 2u);
  const auto* heartbeat = message.submessages[1].get_if<submessages::Heartbeat>();
  ASSERT_NE(heartbeat, nullptr);
  EXPECT_EQ(heartbeat->first_sn, (SequenceNumber{0, 4}));
  EXPECT_EQ(heartbeat->last_sn, (SequenceNumber{0, 3}));
}

}  // namespace
}  // namespace zorvane::rtps::messages::creation
