/*
 * Checks how a sample is cut into fragments and how the fragments are written as DATA_FRAG
 * messages. Sending takes four steps: data_frag_fragment_size bounds the configured size,
 * fragments_per_message says how many fit, fragment_window turns a start number into a byte range,
 * and fragment_bytes fetches that range for create_data_frag_message. The tests cover the steps
 * one by one and once as a whole, where a payload is sent in pieces and joined again. Fragment
 * numbers start at 1.
 */
#include <gtest/gtest.h>

#include "creation_test_util.hpp"
#include "rtps/messages/creation/data_frag.hpp"

namespace zorvane::rtps::messages::creation {
namespace {

using namespace test_support;
using entities::history::CacheChange;
using entities::history::ChangeKind;

// The fraction 0x80000000 is half a second; on the wire the time reads 00 00 00 65 00 00 00 80.
constexpr types::RtpsTime kTime{0x6500'0000, 0x8000'0000};

// With fragments of 8 bytes, fragment 2 of a 12-byte sample holds just the last 4. The length 0x24
// = 36 is 32 fixed bytes plus those 4. The change's own payload is all zeros, so the 05 06 07 08
// on the wire must come from the bytes passed in.
TEST(DataFragMessage, LastFragmentOfASample) {
  const CacheChange change = change_of(ChangeKind::Alive, {0, 2}, Bytes(12, 0));
  // Old content, to show that the builder replaces what is in the buffer instead of appending to
  // it.
  std::vector<std::uint8_t> out(10, 0xee);
  auto made = create_data_frag_message(change, kOwnPrefix, kUserReader, kUserWriter, 2, 1, 8, 12,
                                       serialize::SharedBytes(from_hex("05 06 07 08")),
                                       std::nullopt, kTime, out);
  ASSERT_TRUE(made.has_value());
  EXPECT_EQ(out, from_hex(kToOwnHex + " 09 01 08 00 00 00 00 65 00 00 00 80"
                                      " 16 01 24 00 00 00 1c 00 00 00 01 07 00 00 01 02"
                                      " 00 00 00 00 02 00 00 00 02 00 00 00 01 00 08 00 0c 00 00 00"
                                      " 05 06 07 08"));
}

TEST(DataFragMessage, PiggybackHeartbeatFollows) {
  const CacheChange change = change_of(ChangeKind::Alive, {0, 2}, Bytes(12, 0));
  std::vector<std::uint8_t> out;
  auto made =
      create_data_frag_message(change, kOwnPrefix, kUserReader, kUserWriter, 1, 1, 8, 12,
                               serialize::SharedBytes(Bytes(8, 1)),
                               PiggybackHeartbeat{5, {0, 1}, {0, 2}, false, true}, kTime, out);
  ASSERT_TRUE(made.has_value());
  const RtpsMessage message = parse(out);
  // INFO_DST, INFO_TS, DATA_FRAG and then the heartbeat, whose flags 0x05 are little-endian plus
  // liveliness without final.
  ASSERT_EQ(message.submessages.size(), 4u);
  EXPECT_EQ(message.submessages[3].header.flags, 0x05);
  const auto* heartbeat = message.submessages[3].get_if<submessages::Heartbeat>();
  ASSERT_NE(heartbeat, nullptr);
  EXPECT_EQ(heartbeat->count, 5u);
  EXPECT_EQ(heartbeat->writer_id, kUserWriter);
}

// 2500 bytes in fragments of 1024 make three: 1024, 1024 and 452. Two go in the first message (84
// + 2048 = 2132 bytes, within 2200) and the last one in the second.
TEST(DataFragMessage, FragmentsOfAChangeReassembleToItsPayload) {
  Bytes payload(2500);
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<std::uint8_t>(i * 7);
  const CacheChange change = change_of(ChangeKind::Alive, {0, 9}, payload);
  const std::uint16_t size = data_frag_fragment_size(1024);
  const std::uint16_t per_message = fragments_per_message(2200, size);
  ASSERT_EQ(per_message, 2);
  Bytes joined;
  std::vector<std::uint8_t> out;
  for (std::uint32_t start = 1;;) {
    const auto window = fragment_window(payload.size(), size, start, per_message);
    // The way out of the loop: after fragment 3 the start is 4, which lies behind the sample, so
    // there is no window.
    if (!window) break;
    ASSERT_TRUE(create_data_frag_message(change, kOwnPrefix, kUserReader, kUserWriter, start,
                                         window->count, size,
                                         static_cast<std::uint32_t>(payload.size()),
                                         fragment_bytes(change, *window), std::nullopt, kTime, out)
                    .has_value());
    ASSERT_LE(out.size(), 2200u);
    const RtpsMessage message = parse(out);
    ASSERT_EQ(message.submessages.size(), 3u);
    const auto* frag = message.submessages[2].get_if<submessages::DataFrag>();
    ASSERT_NE(frag, nullptr);
    // Copied before the next round, which writes its message into the same buffer.
    joined.insert(joined.end(), frag->serialized_payload.begin(), frag->serialized_payload.end());
    // Advances by the count of the window, which may be cut at the end of the sample, not by
    // per_message.
    start += window->count;
  }
  EXPECT_EQ(joined, payload);
}

// Zero and negative sizes give the upper bound 65000, not 1. The values 65536 and 2^40 would
// become 0 if they were narrowed to 16 bits before the clamp.
TEST(FragmentSize, ClampedToWhatADataFragCarries) {
  const std::pair<std::int64_t, std::uint16_t> cases[] = {
      {1, 1},         {1024, 1024}, {65000, 65000}, {65001, 65000},
      {65536, 65000}, {0, 65000},   {-1, 65000},    {std::int64_t{1} << 40, 65000},
  };
  for (const auto& [given, expected] : cases) {
    EXPECT_EQ(data_frag_fragment_size(given), expected) << given;
  }
}

// A message spends 84 bytes before the fragment data: 36 for header and INFO_DST, 12 for INFO_TS,
// 36 for DATA_FRAG without data. So 2132 fits (2132 - 84) / 1024 = 2 fragments and 2131 just one.
// The result is at least 1, even when the maximum is below 84 or the fragment size is 0, and at
// most 0xffff, the range of the 16-bit count.
TEST(FragmentSize, FragmentsPerMessageStayWithinTheMaximum) {
  struct Case {
    std::uint32_t max;
    std::uint16_t fragment_size;
    std::uint16_t expected;
  };
  for (const Case c :
       {Case{65000, 1024, 63}, Case{2132, 1024, 2}, Case{2131, 1024, 1}, Case{100, 1024, 1},
        Case{84, 8, 1}, Case{0, 8, 1}, Case{65000, 0, 1}, Case{0xffffffffu, 1, 0xffff}}) {
    SCOPED_TRACE(std::to_string(c.max) + "/" + std::to_string(c.fragment_size));
    EXPECT_EQ(fragments_per_message(c.max, c.fragment_size), c.expected);
  }
}

// An expected window is byte offset, byte length and fragment count. Asking for 9 fragments of a
// 12-byte sample gives 12 bytes in 2 fragments. A start behind the sample, a start of 0, a
// fragment size of 0 and a count of 0 give none. In the last case the offset, about 2.8e14, needs
// more than 32 bits.
TEST(FragmentWindow, CutToTheSample) {
  struct Case {
    std::size_t sample;
    std::uint16_t fragment_size;
    std::uint32_t start;
    std::uint16_t count;
    std::optional<FragmentWindow> expected;
  };
  const Case cases[] = {
      {12, 8, 1, 1, FragmentWindow{0, 8, 1}},
      {12, 8, 2, 1, FragmentWindow{8, 4, 1}},
      {16, 8, 2, 1, FragmentWindow{8, 8, 1}},
      {12, 8, 1, 9, FragmentWindow{0, 12, 2}},
      {12, 8, 3, 1, std::nullopt},
      {12, 0, 1, 1, std::nullopt},
      {12, 8, 0, 1, std::nullopt},
      {12, 8, 1, 0, std::nullopt},
      {100, 65000, 0xffffffffu, 0xffff, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.sample) + " " + std::to_string(c.fragment_size) + " " +
                 std::to_string(c.start) + " " + std::to_string(c.count));
    EXPECT_EQ(fragment_window(c.sample, c.fragment_size, c.start, c.count), c.expected);
  }
}

TEST(FragmentWindow, BytesShareASharedPayloadAndCopyOnlyTheWindowOfAnOwnedOne) {
  const Bytes payload = from_hex("00 01 02 03 04 05 06 07 08 09");
  const FragmentWindow window{4, 4, 1};
  CacheChange owned = change_of(ChangeKind::Alive, {0, 1}, payload);
  EXPECT_EQ(bytes_of(fragment_bytes(owned, window)), from_hex("04 05 06 07"));

  const serialize::SharedBytes shared(payload);
  CacheChange received = owned;
  received.data_payload.value = shared;
  const serialize::SharedBytes slice = fragment_bytes(received, window);
  EXPECT_EQ(bytes_of(slice), from_hex("04 05 06 07"));
  // Equal addresses prove that the slice points into the shared payload; equal bytes alone would
  // also hold for a copy.
  EXPECT_EQ(slice.data(), shared.data() + 4);
}

}  // namespace
}  // namespace zorvane::rtps::messages::creation
