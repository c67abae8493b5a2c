/*
 * Drives a RingBufferWriter and a RingBufferReader over one HeapRing, a ring in ordinary memory
 * whose header and data the tests also read and patch directly. A writer reserves space, fills it
 * and commits; the published position then moves on, and a reader follows it with a position of
 * its own. The cases cover the record layout, wrap-around, a reader that falls behind, a writer
 * that stalls or never finishes, and headers that must be refused. Everything runs in one thread,
 * so races are staged by the order of the calls.
 */
#include "rtps/transport/shm/ring_buffer.hpp"

#include <chrono>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "transport/shm/ring_test_support.hpp"

namespace zorvane::rtps::transport::shm {
namespace {

using ring_testing::HeapRing;

// The bytes count up from `first` and wrap after 255, so two messages of equal length with
// different `first` values differ at every index, and a mixed copy shows in the comparison.
std::vector<std::uint8_t> message_of(std::size_t length, std::uint8_t first) {
  std::vector<std::uint8_t> bytes(length);
  std::iota(bytes.begin(), bytes.end(), first);
  return bytes;
}

// The next record's bytes, or nothing; the missed count goes to `missed`.
std::optional<std::vector<std::uint8_t>> next_record(RingBufferReader& reader,
                                                     std::uint64_t* missed = nullptr) {
  std::vector<std::uint8_t> out(kMaxRingPayload);
  auto read = reader.read(out);
  EXPECT_TRUE(read.has_value());
  // The result has two layers: an error outside, and inside it an empty optional when nothing is
  // delivered, which is also what a read gives when it finds the reader overrun. `missed` then
  // keeps the caller's value.
  if (!read || !*read) return std::nullopt;
  if (missed) *missed = (*read)->missed;
  out.resize((*read)->length);
  return out;
}

// Writes one more record and expects the reader to get it next, reporting `missed` records
// lost before it.
void expect_next_after_loss(const RingBufferWriter& writer, RingBufferReader& reader,
                            std::uint8_t marker, std::uint64_t missed) {
  // A loss is reported with the next record delivered, not by the read that discovers it, so one
  // more write is needed to see the count.
  ASSERT_TRUE(writer.write(message_of(40, marker)));
  std::uint64_t reported = 0;
  EXPECT_EQ(next_record(reader, &reported), message_of(40, marker));
  EXPECT_EQ(reported, missed);
}

// The header takes 16 bytes: a payload of 100 makes 116, rounded up to 120. An empty payload still
// takes a whole header.
TEST(RingBufferTest, RecordSizesAreTheHeaderAndPayloadRoundedUpToEightBytes) {
  const struct {
    std::uint64_t payload;
    std::uint64_t record;
  } cases[] = {{0, 16}, {1, 24}, {8, 24}, {9, 32}, {100, 120}, {65536, 65552}};
  for (const auto& c : cases) EXPECT_EQ(record_size(c.payload), c.record) << c.payload;
}

// Callers see these texts too: the plugin hands the ring's text on as the message of its own
// error, so a change here changes what a sender reads.
TEST(RingBufferTest, ErrorTexts) {
  EXPECT_EQ(ring_buffer_error_text(RingBufferError::Full), "Ring buffer is full");
  EXPECT_EQ(ring_buffer_error_text(RingBufferError::MessageTooLarge),
            "Message too large for ring buffer");
  EXPECT_EQ(ring_buffer_error_text(RingBufferError::OutputBufferTooSmall),
            "Output buffer too small");
  EXPECT_EQ(ring_buffer_error_text(RingBufferError::InvalidHeader), "Invalid ring buffer header");
}

// Capacity 1024: a 100-byte message (120-byte record) that does not fit before the end goes to
// the next lap; a tail of 16 bytes or more is covered by a padding record, a shorter one not.
TEST(RingBufferTest, AMessageThatDoesNotFitBeforeTheEndStartsTheNextLap) {
  const struct {
    std::uint64_t offset;
    bool padding;
  } cases[] = {{1000, true}, {1016, false}};
  for (const auto& c : cases) {
    HeapRing ring(1024);
    // Positions count bytes over all laps and never wrap at the capacity: 5 * 1024 + 1000 = 6120
    // is offset 1000 of the sixth lap. The move comes before the reader is made, since the reader
    // takes its start from the published position.
    ring.move_positions_to(5 * 1024 + c.offset);
    RingBufferReader reader(ring.view());
    const RingBufferWriter writer(ring.view());
    const auto message = message_of(100, 7);
    ASSERT_EQ(writer.write(message), 100u);
    if (c.padding) {
      EXPECT_EQ(ring.data_word(c.offset), 1024 - c.offset) << "padding record length";
      EXPECT_EQ(ring.data_word(c.offset + 4), 0u) << "padding payload length";
    } else {
      // Eight bytes cannot hold a 16-byte header, so nothing marks this tail; the reader has to
      // skip it from the offset alone.
      EXPECT_EQ(ring.data_word(c.offset), 0u) << "the 8-byte tail stays untouched";
    }
    // The length field holds header plus payload without the rounding, 16 + 100 = 116, while the
    // position below moves by the rounded 120.
    EXPECT_EQ(ring.data_word(0), 116u);
    EXPECT_EQ(ring.data_word(4), 100u);
    // The skipped tail counts as used: from 6120 or 6136 the record starts at 6144 and ends at
    // 6264 in both cases.
    EXPECT_EQ(ring.published(), 6 * 1024 + 120);
    EXPECT_EQ(next_record(reader), message) << c.offset;
    EXPECT_EQ(reader.position(), 6 * 1024 + 120);
  }
}

TEST(RingBufferTest, TooLargeMessagesAreRefused) {
  HeapRing ring(1024);
  const RingBufferWriter writer(ring.view());
  EXPECT_EQ(writer.write(std::vector<std::uint8_t>(65537)).error(),
            RingBufferError::MessageTooLarge);
  // A record larger than half a small ring.
  HeapRing small(128);
  // Half of 128 is 64. A payload of 56 needs a record of 72 and is refused; 48 needs exactly 64
  // and is the largest that fits.
  EXPECT_EQ(RingBufferWriter(small.view()).write(std::vector<std::uint8_t>(56)).error(),
            RingBufferError::MessageTooLarge);
  EXPECT_EQ(RingBufferWriter(small.view()).write(std::vector<std::uint8_t>(48)), 48u);
}

TEST(RingBufferTest, AReaderSeesOnlyRecordsWrittenAfterItWasMade) {
  HeapRing ring(4096);
  const RingBufferWriter writer(ring.view());
  for (std::uint8_t i = 0; i < 3; ++i) ASSERT_TRUE(writer.write(message_of(10, i)));
  RingBufferReader reader(ring.view());
  EXPECT_EQ(next_record(reader), std::nullopt);
  ASSERT_TRUE(writer.write(message_of(10, 3)));
  // Starts at a value the reader would not report, so the 0 below must have come from the read.
  std::uint64_t missed = 99;
  EXPECT_EQ(next_record(reader, &missed), message_of(10, 3));
  EXPECT_EQ(missed, 0u);
  EXPECT_EQ(next_record(reader), std::nullopt);
}

TEST(RingBufferTest, AnOverrunReaderResumesAtThePublishedPositionAndCountsWhatItMissed) {
  HeapRing ring(256);
  const RingBufferWriter writer(ring.view());
  RingBufferReader reader(ring.view());
  ASSERT_TRUE(writer.write(message_of(40, 0)));
  ASSERT_TRUE(next_record(reader));
  // Ten 56-byte records: more than a lap.
  for (std::uint8_t i = 1; i <= 10; ++i) ASSERT_TRUE(writer.write(message_of(40, i)));
  // Four 56-byte records fill 224 of a lap's 256 bytes and the last 32 become padding. The ten
  // writes pass two such tails, yet the count below is 10: padding is not a missed record.
  EXPECT_EQ(next_record(reader), std::nullopt);
  expect_next_after_loss(writer, reader, 11, 10);
}

// A writer that is slow between reserving and completing its record holds back every record
// reserved after it: no reader may see the unfinished one, nor skip it.
TEST(RingBufferTest, ARecordReservedEarlierIsNeverPublishedOverWhileUnfinished) {
  HeapRing ring(4096);
  const RingBufferWriter writer(ring.view());
  RingBufferReader reader(ring.view());
  auto slow = writer.reserve(32);
  ASSERT_TRUE(slow);
  std::memset(slow->payload().data(), 0xee, 16);  // half written
  // The later writer gives up waiting, and must leave its record unpublished.
  ASSERT_EQ(writer.write(message_of(20, 1)), 20u);
  EXPECT_EQ(ring.published(), 0u);
  EXPECT_EQ(next_record(reader), std::nullopt);

  const auto first = message_of(32, 100);
  std::memcpy(slow->payload().data(), first.data(), first.size());
  EXPECT_EQ(slow->commit(), 32u);
  // Completing the earlier record publishes the later one too.
  EXPECT_EQ(ring.published(), record_size(32) + record_size(20));
  EXPECT_EQ(next_record(reader), first);
  EXPECT_EQ(next_record(reader), message_of(20, 1));
}

// A writer that dies between reserving and completing: the others never write over its
// record, and go on once it has stayed unfinished long enough to be given up.
TEST(RingBufferTest, AnAbandonedRecordIsNeitherOverwrittenNorWaitedForForever) {
  HeapRing ring(256);
  const RingBufferWriter writer(ring.view(), std::chrono::milliseconds(30));
  RingBufferReader reader(ring.view());
  auto dead = writer.reserve(8);  // never completed
  ASSERT_TRUE(dead);
  std::memset(dead->payload().data(), 0xdd, 8);
  bool refused = false;
  // The unfinished record takes 24 bytes and each write here 40. Five of them end at 224, and the
  // 32 bytes left are too few for a sixth, which would have to start over the unfinished record.
  for (std::uint8_t i = 0; i < 10 && !refused; ++i) {
    auto written = writer.write(message_of(24, i));
    refused = !written && written.error() == RingBufferError::Full;
  }
  ASSERT_TRUE(refused) << "a lap of writes went over the unfinished record";
  // Offset 16 is where the payload of the first record starts, right behind its header.
  EXPECT_EQ(ring.data_word(16), 0xddddddddU);
  EXPECT_EQ(next_record(reader), std::nullopt);

  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  std::optional<std::vector<std::uint8_t>> got;
  // Writes may still be refused until the 30 ms have passed, so the loop retries. The first record
  // delivered must be one of these, not one of those completed earlier behind the unfinished
  // record.
  while (!got && std::chrono::steady_clock::now() < deadline) {
    if (writer.write(message_of(24, 50))) got = next_record(reader);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(got, message_of(24, 50)) << "publication never resumed";
}

TEST(RingBufferTest, ARecordOverwrittenWhileBeingCopiedIsDiscardedAndCounted) {
  HeapRing ring(256);
  const RingBufferWriter writer(ring.view());
  RingBufferReader reader(ring.view());
  ASSERT_TRUE(writer.write(message_of(40, 0)));
  ASSERT_TRUE(next_record(reader));
  ASSERT_TRUE(writer.write(message_of(40, 1)));
  bool interfered = false;
  reader.set_copy_observer([&] {
    // The observer stays set for later reads; without this guard the copy of the final record
    // would be overwritten too.
    if (interfered) return;
    interfered = true;
    // Record 1 lies at offset 56. Records 2 and 3 finish the lap, 4 lands at offset 0 and 5 at 56,
    // over the record being copied. The reader gives up 1 to 6, hence the 6 missed below.
    for (std::uint8_t i = 2; i <= 6; ++i) ASSERT_TRUE(writer.write(message_of(40, i)));
  });
  EXPECT_EQ(next_record(reader), std::nullopt) << "a torn copy was delivered";
  ASSERT_TRUE(interfered);
  expect_next_after_loss(writer, reader, 7, 6);
}

TEST(RingBufferTest, ARecordAboveTheRingsMaxPayloadIsSteppedOver) {
  HeapRing ring(4096);
  const RingBufferWriter writer(ring.view());
  // The view is a copy, so the lower limit binds the reader alone and the writer still accepts 100
  // bytes. One read must both step over that record and deliver the one behind it.
  RingView strict = ring.view();
  strict.max_payload = 64;
  RingBufferReader reader(strict);
  ASSERT_TRUE(writer.write(message_of(100, 0)));
  ASSERT_TRUE(writer.write(message_of(10, 1)));
  EXPECT_EQ(next_record(reader), message_of(10, 1));
}

TEST(RingBufferTest, AShortOutputBufferLeavesTheReaderOnTheRecord) {
  HeapRing ring(4096);
  const RingBufferWriter writer(ring.view());
  RingBufferReader reader(ring.view());
  ASSERT_TRUE(writer.write(message_of(50, 0)));
  std::vector<std::uint8_t> small(10);
  EXPECT_EQ(reader.read(small).error(), RingBufferError::OutputBufferTooSmall);
  // The second try fails in the same way, which shows that the first did not move the reader on.
  EXPECT_EQ(reader.read(small).error(), RingBufferError::OutputBufferTooSmall);
  EXPECT_EQ(next_record(reader), message_of(50, 0));
}

// Positions no writer of ours leaves: nothing is read or written at an unaligned offset.
TEST(RingBufferTest, UnalignedPositionsInTheHeaderAreNeverUsed) {
  HeapRing ring(1024);
  const RingBufferWriter writer(ring.view());
  ASSERT_TRUE(writer.write(message_of(10, 0)));
  ring.move_positions_to(100 + 3);
  // The reader starts at 0, where a sound record lies, but the published position of 103 is no
  // multiple of 8. It reports nothing to read, while the writer reports an error.
  RingBufferReader reader(ring.view(), 0);
  EXPECT_EQ(next_record(reader), std::nullopt);
  EXPECT_EQ(writer.write(message_of(10, 1)).error(), RingBufferError::InvalidHeader);
}

TEST(RingBufferTest, HeadersThatCannotBeARingAreRefused) {
  // Each call patches one 32-bit header field of a fresh ring, so a refusal can come from that
  // field alone.
  const auto patched = [](std::size_t offset, std::uint32_t value) {
    HeapRing ring(1024);
    std::memcpy(ring.bytes().data() + offset, &value, 4);
    return validate_ring(ring.bytes()).has_value();
  };
  EXPECT_TRUE(patched(44, 3)) << "the attach count is no part of the check";
  EXPECT_FALSE(patched(0, 0x12345678)) << "magic";
  EXPECT_FALSE(patched(8, 2)) << "version";
  EXPECT_FALSE(patched(12, 2048)) << "capacity beyond the segment";
  // 1020 bytes would fit into the segment, so the alignment rule alone can refuse this value.
  EXPECT_FALSE(patched(12, 1020)) << "capacity not a multiple of 8";
  EXPECT_FALSE(patched(12, 0)) << "no capacity";
  EXPECT_FALSE(patched(40, 0)) << "no max payload";
  EXPECT_FALSE(patched(40, 65537)) << "max payload above 65536";
  HeapRing ring(1024);
  EXPECT_FALSE(validate_ring(ring.bytes().first(47)).has_value()) << "shorter than a header";
}

}  // namespace
}  // namespace zorvane::rtps::transport::shm
