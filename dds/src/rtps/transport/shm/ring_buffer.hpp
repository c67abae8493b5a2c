#pragma once

// The byte ring inside a domain's shared-memory segment: a 48-byte header followed by the data
// area of `capacity` bytes, in which any number of writers (any thread of any process) append
// records and any number of readers each walk them at their own pace.
//
// Header (host byte order): magic (8), version (4), capacity (4), write position (8),
// published position (8), next sequence (8), max payload (4), attach count (4, the segment's;
// see shm_segment.hpp). Positions are byte counts that only grow; a position's offset in the
// data area is position modulo capacity.
//
// Record (8-byte aligned, never across the end of the data area): record length (4), payload
// length (4, 0 for a padding record), sequence (4, the low half of the header's counter),
// commit tag (4), payload. A message of n bytes takes (n + 23) rounded down to a multiple of 8.
//
// Publication is sound: the commit tag, derived from the record's own position, is written
// last, and the published position only ever advances over records whose tag matches their
// position, so it ends a complete record. A writer whose predecessor is unfinished leaves its
// completed record for the predecessor to publish; it never publishes over a record still
// being written, and no writer reserves space that still holds one (a record unfinished for
// kAbandonUnfinishedAfter is given up, its writer taken to be gone). Readers read below the
// published position only and check after each copy that no writer has come round to the
// record meanwhile.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include <tl/expected.hpp>

namespace zorvane::rtps::transport::shm {

inline constexpr std::size_t kRingHeaderSize = 48;
inline constexpr std::size_t kRecordHeaderSize = 16;
// "ZORVANE_" read as a big-endian number.
inline constexpr std::uint64_t kRingMagic = 0x5a4f5256414e455fULL;
inline constexpr std::uint32_t kRingVersion = 1;
inline constexpr std::uint32_t kMaxRingPayload = 65536;
// The smallest data area a segment may have: room for a record of a few bytes.
inline constexpr std::uint64_t kMinRingCapacity = 64;

enum class RingBufferError { Full, MessageTooLarge, OutputBufferTooSmall, InvalidHeader };

// "Ring buffer is full", "Message too large for ring buffer", "Output buffer too small",
// "Invalid ring buffer header".
std::string_view ring_buffer_error_text(RingBufferError error);

// The bytes a message of `payload_length` bytes occupies in the ring.
constexpr std::uint64_t record_size(std::uint64_t payload_length) {
  return (payload_length + 23) & ~std::uint64_t{7};
}

// A checked view of a ring: where its header and data area are, with the capacity and max
// payload read from the header. The memory must stay mapped while views of it are used.
struct RingView {
  std::uint8_t* header = nullptr;
  std::uint8_t* data = nullptr;
  std::uint32_t capacity = 0;
  std::uint32_t max_payload = 0;
};

// `capacity` cut down to a multiple of 8 and checked against kMinRingCapacity and the 32 bits
// of the header; nothing when it cannot be a ring.
std::optional<std::uint32_t> usable_ring_capacity(std::uint64_t capacity);

// Writes a fresh header (magic last, with release order) over the first 48 bytes of
// `segment`, whose size must be at least 48 + `capacity`; positions and sequence 0, attach
// count `attach_count`.
RingView init_ring(std::span<std::uint8_t> segment, std::uint32_t capacity,
                   std::uint32_t attach_count);

// The ring in `segment` (8-byte aligned) when its header holds the magic and version 1, a
// capacity that is a multiple of 8, at least kMinRingCapacity and fits the segment with the
// header, and a max payload from 1 to 65536; `InvalidHeader` otherwise.
tl::expected<RingView, RingBufferError> validate_ring(std::span<std::uint8_t> segment);

// The header's reserved word, which the segment uses as its attach count.
std::uint32_t& ring_attach_count(const RingView& ring);

// How long the records from the published position on may stay unfinished before writers
// give them up (their writer is taken to be gone) and publish from the write position.
inline constexpr std::chrono::milliseconds kAbandonUnfinishedAfter{1000};

// Appends records; may be used from several threads at once (the ring is lock-free). Writers
// never wait for readers, but never overwrite a record that is not complete either: while the
// space they need still holds one, they help publish and retry a bounded while, then fail
// with `Full`.
class RingBufferWriter {
 public:
  explicit RingBufferWriter(RingView ring,
                            std::chrono::milliseconds abandon_after = kAbandonUnfinishedAfter);

  // A record reserved and being written: fill `payload()`, then `commit()` (once). Until then
  // no reader sees it nor any record reserved after it.
  class Reservation {
   public:
    std::span<std::uint8_t> payload() const { return payload_; }
    // Makes the record complete, then publishes it and whatever complete records follow it
    // when every record before it is published; otherwise the writer of the earliest
    // unfinished one does so when it completes. Answers the payload length.
    std::size_t commit();

   private:
    friend class RingBufferWriter;
    RingView ring_;
    std::uint64_t position_ = 0;
    std::uint32_t sequence_ = 0;
    std::span<std::uint8_t> payload_;
  };

  // `MessageTooLarge` above the max payload or for a record larger than half the ring; `Full`
  // after 100 reservations in a row lost to other writers, or when the space stays held by an
  // unfinished record; `InvalidHeader` when the write position is not 8-byte aligned (only a
  // foreign program leaves one so).
  tl::expected<Reservation, RingBufferError> reserve(std::size_t length) const;
  // reserve, copy, commit.
  tl::expected<std::size_t, RingBufferError> write(std::span<const std::uint8_t> message) const;

  const RingView& ring() const { return ring_; }

 private:
  // Where publication was seen stuck, and since when (steady clock, nanoseconds).
  struct StallWatch {
    std::atomic<std::uint64_t> position{~std::uint64_t{0}};
    std::atomic<std::int64_t> since{0};
  };
  void give_up_stalled(std::uint64_t published) const;

  RingView ring_;
  std::chrono::milliseconds abandon_after_;
  std::shared_ptr<StallWatch> stall_;
};

// One record read out of the ring.
struct RingRead {
  std::size_t length = 0;
  // Records lost since the previous read (overrun, or overwritten while being copied).
  std::uint64_t missed = 0;
};

// One reader's walk over the ring; private to one thread. Readers never write to the segment.
class RingBufferReader {
 public:
  // Starts at the position published now: records written before are never seen.
  explicit RingBufferReader(RingView ring);
  // Starts at `position` (the fuzz target's way in).
  RingBufferReader(RingView ring, std::uint64_t position) : ring_(ring), position_(position) {}

  // The next record's payload copied into `out`, or nothing when no record is ready.
  // `OutputBufferTooSmall` leaves the reader on the record. A record above the ring's max
  // payload, or malformed, is stepped over; a header that cannot be a record sends the reader
  // to the published position. Each call does a bounded amount of work.
  tl::expected<std::optional<RingRead>, RingBufferError> read(std::span<std::uint8_t> out);

  std::uint64_t position() const { return position_; }
  // Runs between the copy of a payload and the check that it was not overwritten; tests put a
  // writer there.
  void set_copy_observer(std::function<void()> observer) { copy_observer_ = std::move(observer); }

 private:
  RingView ring_;
  std::uint64_t position_ = 0;
  std::optional<std::uint32_t> last_sequence_;
  std::function<void()> copy_observer_;
};

}  // namespace zorvane::rtps::transport::shm
