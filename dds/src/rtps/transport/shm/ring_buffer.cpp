#include "rtps/transport/shm/ring_buffer.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <limits>

namespace zorvane::rtps::transport::shm {

namespace {

static_assert(std::atomic_ref<std::uint64_t>::is_always_lock_free);
static_assert(std::atomic_ref<std::uint32_t>::is_always_lock_free);

constexpr std::size_t kMagicOffset = 0;
constexpr std::size_t kVersionOffset = 8;
constexpr std::size_t kCapacityOffset = 12;
constexpr std::size_t kWriteOffset = 16;
constexpr std::size_t kPublishedOffset = 24;
constexpr std::size_t kSequenceOffset = 32;
constexpr std::size_t kMaxPayloadOffset = 40;
constexpr std::size_t kAttachOffset = 44;

constexpr int kReserveAttempts = 100;
constexpr int kPublishSpins = 9999;
// How many records, paddings and resynchronisations one read may step over before it
// answers nothing for now.
constexpr int kReadSteps = 4096;

template <class T>
std::atomic_ref<T> word(std::uint8_t* base, std::size_t offset) {
  return std::atomic_ref<T>(*reinterpret_cast<T*>(base + offset));
}

template <class T>
T plain(const std::uint8_t* base, std::size_t offset) {
  T value;
  std::memcpy(&value, base + offset, sizeof value);
  return value;
}

template <class T>
void put(std::uint8_t* base, std::size_t offset, T value) {
  std::memcpy(base + offset, &value, sizeof value);
}

// The tag that marks the record at `position` complete. Derived from the whole position, so
// that neither an older record at the same offset nor zeroed memory carries it.
std::uint32_t commit_tag(std::uint64_t position) {
  const std::uint64_t mixed = (position >> 3) * 0x9e3779b97f4a7c15ULL;
  return static_cast<std::uint32_t>(mixed >> 32) ^ 0x5a4f5256U;
}

// Sequence in the low half, tag in the high half: one 64-bit store completes a record.
std::uint64_t commit_word(std::uint64_t position, std::uint32_t sequence) {
  return (std::uint64_t{commit_tag(position)} << 32) | sequence;
}

// A record's length field ends at the payload; the next record starts 8-byte aligned.
std::uint64_t aligned_length(std::uint32_t length) {
  return (std::uint64_t{length} + 7) & ~std::uint64_t{7};
}

void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

struct Ring {
  const RingView& view;

  std::atomic_ref<std::uint64_t> write_position() const {
    return word<std::uint64_t>(view.header, kWriteOffset);
  }
  std::atomic_ref<std::uint64_t> published() const {
    return word<std::uint64_t>(view.header, kPublishedOffset);
  }
  std::uint64_t offset_of(std::uint64_t position) const { return position % view.capacity; }
  std::uint8_t* at(std::uint64_t position) const { return view.data + offset_of(position); }
  std::atomic_ref<std::uint64_t> commit_of(std::uint64_t position) const {
    return word<std::uint64_t>(at(position), 8);
  }
  bool committed(std::uint64_t position) const {
    return (commit_of(position).load(std::memory_order_seq_cst) >> 32) == commit_tag(position);
  }

  // The end of the record at `position` when it is committed and sane, else nothing. A tail
  // shorter than a record header holds nothing and is always passed.
  std::optional<std::uint64_t> committed_end(std::uint64_t position) const {
    const std::uint64_t room = view.capacity - offset_of(position);
    if (room < kRecordHeaderSize) return position + room;
    if (!committed(position)) return std::nullopt;
    const std::uint64_t length = aligned_length(plain<std::uint32_t>(at(position), 0));
    if (length < kRecordHeaderSize || length > room) return std::nullopt;
    return position + length;
  }

  // Moves the published position over every committed record that follows it. Sequentially
  // consistent with the commit store, so that a writer completing its record and one
  // publishing up to it cannot both miss the other.
  void advance_published() const {
    std::uint64_t current = published().load(std::memory_order_seq_cst);
    for (int step = 0; step < kReadSteps; ++step) {
      const std::uint64_t reserved = write_position().load(std::memory_order_acquire);
      if (current >= reserved || current % 8 != 0) return;
      const std::optional<std::uint64_t> next = committed_end(current);
      if (!next) return;
      if (published().compare_exchange_weak(current, *next, std::memory_order_seq_cst)) {
        current = *next;
      }
    }
  }
};

// True when a writer may have come round to the record at `position` since its bytes were
// read: those bytes are then not to be trusted.
bool overwritten_since_read(const Ring& ring, std::uint64_t position) {
  // The bytes must be read before the write position is. x86 keeps loads in order, so a
  // compiler barrier does there (and ThreadSanitizer builds refuse a fence).
#if defined(__x86_64__) || defined(__i386__)
  asm volatile("" ::: "memory");
#else
  std::atomic_thread_fence(std::memory_order_acquire);
#endif
  return ring.write_position().load(std::memory_order_acquire) - position > ring.view.capacity;
}

}  // namespace

std::string_view ring_buffer_error_text(RingBufferError error) {
  switch (error) {
    case RingBufferError::Full:
      return "Ring buffer is full";
    case RingBufferError::MessageTooLarge:
      return "Message too large for ring buffer";
    case RingBufferError::OutputBufferTooSmall:
      return "Output buffer too small";
    case RingBufferError::InvalidHeader:
      return "Invalid ring buffer header";
  }
  return "Invalid ring buffer header";
}

std::optional<std::uint32_t> usable_ring_capacity(std::uint64_t capacity) {
  const std::uint64_t aligned = capacity & ~std::uint64_t{7};
  if (aligned < kMinRingCapacity || aligned > std::numeric_limits<std::uint32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::uint32_t>(aligned);
}

RingView init_ring(std::span<std::uint8_t> segment, std::uint32_t capacity,
                   std::uint32_t attach_count) {
  std::uint8_t* header = segment.data();
  put<std::uint32_t>(header, kVersionOffset, kRingVersion);
  put<std::uint32_t>(header, kCapacityOffset, capacity);
  put<std::uint64_t>(header, kWriteOffset, 0);
  put<std::uint64_t>(header, kPublishedOffset, 0);
  put<std::uint64_t>(header, kSequenceOffset, 0);
  put<std::uint32_t>(header, kMaxPayloadOffset, kMaxRingPayload);
  put<std::uint32_t>(header, kAttachOffset, attach_count);
  word<std::uint64_t>(header, kMagicOffset).store(kRingMagic, std::memory_order_release);
  return RingView{header, header + kRingHeaderSize, capacity, kMaxRingPayload};
}

tl::expected<RingView, RingBufferError> validate_ring(std::span<std::uint8_t> segment) {
  const auto invalid = tl::unexpected(RingBufferError::InvalidHeader);
  if (segment.size() < kRingHeaderSize) return invalid;
  std::uint8_t* header = segment.data();
  if (word<std::uint64_t>(header, kMagicOffset).load(std::memory_order_acquire) != kRingMagic) {
    return invalid;
  }
  if (plain<std::uint32_t>(header, kVersionOffset) != kRingVersion) return invalid;
  const std::uint32_t capacity = plain<std::uint32_t>(header, kCapacityOffset);
  const std::uint32_t max_payload = plain<std::uint32_t>(header, kMaxPayloadOffset);
  if (usable_ring_capacity(capacity) != capacity) return invalid;
  if (std::uint64_t{capacity} + kRingHeaderSize > segment.size()) return invalid;
  if (max_payload == 0 || max_payload > kMaxRingPayload) return invalid;
  return RingView{header, header + kRingHeaderSize, capacity, max_payload};
}

std::uint32_t& ring_attach_count(const RingView& ring) {
  return *reinterpret_cast<std::uint32_t*>(ring.header + kAttachOffset);
}

RingBufferWriter::RingBufferWriter(RingView ring, std::chrono::milliseconds abandon_after)
    : ring_(ring), abandon_after_(abandon_after), stall_(std::make_shared<StallWatch>()) {}

void RingBufferWriter::give_up_stalled(std::uint64_t published) const {
  const std::int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                               std::chrono::steady_clock::now().time_since_epoch())
                               .count();
  if (stall_->position.exchange(published) != published) {
    stall_->since.store(now);
    return;
  }
  if (now - stall_->since.load() < std::chrono::nanoseconds(abandon_after_).count()) return;
  // Whoever reserved the records from `published` on has not finished them in all this time:
  // they are given up, and publication goes on from the write position.
  const Ring ring{ring_};
  const std::uint64_t reserved = ring.write_position().load(std::memory_order_acquire);
  if (published < reserved) {
    ring.published().compare_exchange_strong(published, reserved, std::memory_order_seq_cst);
  }
}

tl::expected<RingBufferWriter::Reservation, RingBufferError> RingBufferWriter::reserve(
    std::size_t length) const {
  if (length > ring_.max_payload) return tl::unexpected(RingBufferError::MessageTooLarge);
  const std::uint64_t size = record_size(length);
  // At most half the ring: a record moved to the next lap then never reaches back to the
  // padding it leaves, nor needs more than a lap with it.
  if (size > ring_.capacity / 2) return tl::unexpected(RingBufferError::MessageTooLarge);
  const Ring ring{ring_};
  auto write_position = ring.write_position();
  std::uint64_t reserved = write_position.load(std::memory_order_acquire);
  int blocked = 0;
  for (int attempt = 0; attempt < kReserveAttempts;) {
    // Only a foreign writer leaves an unaligned position behind; records need 8-byte alignment.
    if (reserved % 8 != 0) return tl::unexpected(RingBufferError::InvalidHeader);
    const std::uint64_t room = ring_.capacity - ring.offset_of(reserved);
    const std::uint64_t skip = size <= room ? 0 : room;
    const std::uint64_t published = ring.published().load(std::memory_order_seq_cst);
    if (reserved + skip + size - published > ring_.capacity) {
      // The space still holds a record that is not complete: overwriting it would hand its
      // writer's later bytes to readers of ours.
      ring.advance_published();
      give_up_stalled(published);
      if (++blocked > kPublishSpins) return tl::unexpected(RingBufferError::Full);
      cpu_relax();
      reserved = write_position.load(std::memory_order_acquire);
      continue;
    }
    if (!write_position.compare_exchange_strong(reserved, reserved + skip + size,
                                                std::memory_order_acq_rel,
                                                std::memory_order_acquire)) {
      ++attempt;
      continue;
    }
    if (skip >= kRecordHeaderSize) {
      // Padding: complete at once, so it never holds up publication.
      std::uint8_t* padding = ring.at(reserved);
      put<std::uint32_t>(padding, 0, static_cast<std::uint32_t>(skip));
      put<std::uint32_t>(padding, 4, 0);
      ring.commit_of(reserved).store(commit_word(reserved, 0), std::memory_order_seq_cst);
    }
    Reservation reservation;
    reservation.ring_ = ring_;
    reservation.position_ = reserved + skip;
    reservation.sequence_ = static_cast<std::uint32_t>(
        word<std::uint64_t>(ring_.header, kSequenceOffset).fetch_add(1, std::memory_order_acq_rel));
    std::uint8_t* record = ring.at(reservation.position_);
    put<std::uint32_t>(record, 0, static_cast<std::uint32_t>(length + kRecordHeaderSize));
    put<std::uint32_t>(record, 4, static_cast<std::uint32_t>(length));
    reservation.payload_ = {record + kRecordHeaderSize, length};
    return reservation;
  }
  return tl::unexpected(RingBufferError::Full);
}

std::size_t RingBufferWriter::Reservation::commit() {
  const Ring ring{ring_};
  ring.commit_of(position_).store(commit_word(position_, sequence_), std::memory_order_seq_cst);
  ring.advance_published();
  return payload_.size();
}

tl::expected<std::size_t, RingBufferError> RingBufferWriter::write(
    std::span<const std::uint8_t> message) const {
  auto reservation = reserve(message.size());
  if (!reservation) return tl::unexpected(reservation.error());
  if (!message.empty()) std::memcpy(reservation->payload().data(), message.data(), message.size());
  return reservation->commit();
}

RingBufferReader::RingBufferReader(RingView ring)
    : ring_(ring), position_(Ring{ring_}.published().load(std::memory_order_acquire)) {}

tl::expected<std::optional<RingRead>, RingBufferError> RingBufferReader::read(
    std::span<std::uint8_t> out) {
  const Ring ring{ring_};
  const std::uint64_t capacity = ring_.capacity;
  for (int step = 0; step < kReadSteps; ++step) {
    const std::uint64_t published = ring.published().load(std::memory_order_acquire);
    if (published == position_) return std::nullopt;
    // Writers only ever publish 8-byte aligned positions: anything else is a foreign header.
    if (published % 8 != 0) return std::nullopt;
    const std::uint64_t reserved = ring.write_position().load(std::memory_order_acquire);
    // Overrun (or positions that make no sense): resume where the writers are.
    if (published < position_ || reserved - position_ > capacity || reserved < published ||
        position_ % 8 != 0) {
      position_ = published;
      continue;
    }
    const std::uint64_t room = capacity - ring.offset_of(position_);
    if (room < kRecordHeaderSize) {
      position_ += room;
      continue;
    }
    const std::uint8_t* record = ring.at(position_);
    const std::uint64_t commit = ring.commit_of(position_).load(std::memory_order_acquire);
    const std::uint32_t length = plain<std::uint32_t>(record, 0);
    const std::uint32_t payload = plain<std::uint32_t>(record, 4);
    if (overwritten_since_read(ring, position_)) {
      position_ = published;
      continue;
    }
    if ((commit >> 32) != commit_tag(position_) || length < kRecordHeaderSize ||
        aligned_length(length) > room) {
      position_ = published;
      return std::nullopt;
    }
    const std::uint64_t next = position_ + aligned_length(length);
    if (payload == 0 || payload > length - kRecordHeaderSize || payload > ring_.max_payload) {
      position_ = next;
      continue;
    }
    if (out.size() < payload) return tl::unexpected(RingBufferError::OutputBufferTooSmall);
    std::memcpy(out.data(), record + kRecordHeaderSize, payload);
    if (copy_observer_) copy_observer_();
    if (overwritten_since_read(ring, position_)) {
      // A writer came round while the payload was copied: the copy may be torn.
      position_ = ring.published().load(std::memory_order_acquire);
      continue;
    }
    const auto sequence = static_cast<std::uint32_t>(commit);
    std::uint64_t missed = 0;
    if (last_sequence_) {
      const std::uint32_t gap = sequence - *last_sequence_;
      if (gap != 0 && gap < 0x80000000U) missed = gap - 1;
    }
    last_sequence_ = sequence;
    position_ = next;
    return RingRead{payload, missed};
  }
  return std::nullopt;
}

}  // namespace zorvane::rtps::transport::shm
