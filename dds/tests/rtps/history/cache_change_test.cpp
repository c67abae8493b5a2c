/*
 * Checks how a cache change is built, cleared for reuse and read. The constructor and
 * `update_fragmentation` derive the fragment fields from the payload length and two sizes, while
 * `reset` clears them along with the other per-sample state. The payload is either an owned
 * buffer, which can be written in place, or shared bytes, which cannot. That difference decides
 * whether `data_bytes` copies and whether `data_mut` is allowed.
 */
#include "rtps/entities/history/cache_change.hpp"

#include <gtest/gtest.h>

#include "rtps/entities/history/cache_change_pool.hpp"

namespace zorvane::rtps::entities::history {
namespace {

using Bytes = std::vector<std::uint8_t>;

const types::Guid kWriter{{{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}}, {{0, 0, 1}, {0x02}}};

// The payload is `length` bytes of 7, so a test can tell an untouched byte from one it wrote. The
// two sizes go straight to the constructor, which works out the fragmentation.
CacheChange change_of(std::size_t length, std::uint32_t max_message_size,
                      std::uint32_t fragment_size) {
  return CacheChange(ChangeKind::Alive, kWriter, {}, {0, 1}, Bytes(length, 7), std::nullopt,
                     max_message_size, fragment_size);
}

TEST(CacheChange, DefaultIsAnUnknownAliveChange) {
  const CacheChange change;
  EXPECT_EQ(change.kind, ChangeKind::Alive);
  // High -1 with low 0 is the RTPS unknown sequence number, which no real sample carries.
  EXPECT_EQ(change.sequence_number, (types::SequenceNumber{-1, 0}));
  EXPECT_EQ(change.writer_guid, types::Guid{});
  EXPECT_FALSE(change.data_payload.is_shared());
  EXPECT_TRUE(change.data_payload.empty());
  EXPECT_FALSE(change.instance_handle.is_defined);
  EXPECT_FALSE(change.fragmented);
  EXPECT_EQ(debug_string(change.kind), "Alive");
  EXPECT_EQ(debug_string(ChangeKind::NotAliveDisposedUnregistered), "NotAliveDisposedUnregistered");
  const std::string debug = debug_string(change);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(debug.rfind("CacheChange { kind: Alive, writer_guid: Guid { prefix: [0,", 0), 0u)
      << debug;
  EXPECT_NE(
      debug.find("sequence_number: SequenceNumber { high: -1, low: 0 }, data_payload: Owned([])"),
      std::string::npos)
      << debug;
}

TEST(CacheChange, FragmentsOnlyAboveTheMessageSize) {
  struct Case {
    const char* what;
    std::size_t length;
    std::uint32_t max_message_size;
    std::uint32_t fragment_size;
    // Zero means not fragmented. Otherwise it is the length divided by the fragment size, rounded
    // up: 1001 bytes in fragments of 300 give three full ones and one of 101 bytes, so 4.
    std::uint32_t total;
  } cases[] = {
      {"exactly the message size", 1000, 1000, 300, 0}, {"one byte more", 1001, 1000, 300, 4},
      {"fragments of exact size", 1200, 1000, 300, 4},  {"no message size", 5000, 0, 300, 0},
      {"no fragment size", 5000, 1000, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const CacheChange change = change_of(c.length, c.max_message_size, c.fragment_size);
    EXPECT_EQ(change.fragmented, c.total != 0);
    EXPECT_EQ(change.total_fragments, c.total);
    EXPECT_EQ(change.fragment_size, c.total != 0 ? c.fragment_size : 0);
    std::vector<std::uint32_t> numbers;
    // Fragment numbers start at 1, not 0.
    for (std::uint32_t n = 1; n <= c.total; ++n) numbers.push_back(n);
    EXPECT_EQ(change.fragment_set, numbers);
  }
  // Recomputed after writing in place; the old set does not linger.
  CacheChange change = change_of(2000, 1000, 500);
  // 2000 bytes in fragments of 500 gave the set 1 to 4. Ten bytes fit in one message, so the
  // recomputation has to empty it.
  change.data_mut().resize(10);
  change.update_fragmentation(1000, 500);
  EXPECT_FALSE(change.fragmented);
  EXPECT_TRUE(change.fragment_set.empty());
}

TEST(CacheChange, ResetClearsAndKeepsTheOwnedBuffer) {
  CacheChange change = change_of(3000, 1000, 500);
  // Set the optional fields first, so that the checks after the reset can fail if one survives.
  change.presentation_info.coherent_set = types::SequenceNumber{0, 1};
  change.reception_timestamp = types::RtpsTime{1, 2};
  change.writer_ownership_strength = 5;
  change.lifespan_duration = infrastructure::Duration{1, 0};
  const std::size_t capacity = change.data_mut().capacity();
  const std::uint8_t* buffer = change.data_mut().data();

  const types::Guid other{{}, {{0, 0, 2}, {0x03}}};
  change.reset(ChangeKind::NotAliveDisposed, other, {}, {0, 9}, types::RtpsTime{3, 4});
  EXPECT_EQ(change.kind, ChangeKind::NotAliveDisposed);
  EXPECT_EQ(change.writer_guid, other);
  EXPECT_EQ(change.sequence_number, (types::SequenceNumber{0, 9}));
  EXPECT_EQ(change.source_timestamp, (types::RtpsTime{3, 4}));
  EXPECT_EQ(change.presentation_info, PresentationInfo{});
  EXPECT_FALSE(change.reception_timestamp || change.writer_ownership_strength ||
               change.lifespan_duration);
  EXPECT_FALSE(change.fragmented);
  EXPECT_EQ(change.total_fragments + change.fragment_size, 0u);
  EXPECT_TRUE(change.fragment_set.empty());
  EXPECT_TRUE(change.data_payload.empty());
  // Same capacity and same address: the next sample can be written without a new allocation.
  EXPECT_EQ(change.data_mut().capacity(), capacity);
  EXPECT_EQ(change.data_mut().data(), buffer);

  // A reset must also turn a shared payload back into an owned one, since `data_mut` aborts on a
  // shared one.
  change.data_payload.value = serialize::SharedBytes(Bytes{1, 2, 3});
  change.reset(ChangeKind::Alive, kWriter, {}, {0, 10}, std::nullopt);
  EXPECT_FALSE(change.data_payload.is_shared());
  EXPECT_TRUE(change.data_payload.empty());
}

TEST(CacheChange, DataBytesSharesOrCopies) {
  CacheChange owned = change_of(4, 0, 0);
  const serialize::SharedBytes copy = owned.data_bytes();
  // Written after the bytes were taken; the copy must still read 7.
  owned.data_mut()[0] = 99;
  EXPECT_EQ(copy[0], 7);

  const serialize::SharedBytes received(Bytes{1, 2, 3});
  CacheChange shared;
  shared.data_payload.value = received;
  EXPECT_TRUE(shared.data_bytes().shares_storage_with(received));
  EXPECT_EQ(debug_string(shared.data_payload), "Shared([1, 2, 3])");
  EXPECT_EQ(debug_string(DataPayload{}), "Owned([])");
}

TEST(CacheChangeDeathTest, WritingIntoASharedPayloadIsFatal) {
  CacheChange change;
  change.data_payload.value = serialize::SharedBytes(Bytes{1});
  // The call runs in a child process, whose error output must match the text.
  EXPECT_DEATH(change.data_mut(), "data_mut called on shared payload");
}

}  // namespace
}  // namespace zorvane::rtps::entities::history
