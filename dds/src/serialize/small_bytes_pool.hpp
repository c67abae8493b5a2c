#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

namespace zorvane::serialize {

// Storage for the copies of small byte strings, taken and given back without the heap: a copy
// of a received sample's payload is made per sample, and a heap allocation would cost more
// than the copy. The slots are made in chunks as they are first needed and reused after their
// release; never more than `kMaxSlots` of them, after which a copy goes to the heap. The
// process keeps the chunks it made. Safe from any thread: a slot taken on one thread may be
// given back on another.
class SmallBytesPool {
 public:
  // The most bytes a pooled copy holds, and the room of a slot (those bytes with the
  // reference counts that share them).
  static constexpr std::size_t kBytes = 256;
  static constexpr std::size_t kSlotSize = 320;
  static constexpr std::size_t kSlotAlign = 16;
  static constexpr std::uint32_t kSlotsPerChunk = 64;
  static constexpr std::uint32_t kMaxChunks = 64;
  static constexpr std::uint32_t kMaxSlots = kSlotsPerChunk * kMaxChunks;
  static constexpr std::uint32_t kNoSlot = 0xffffffffu;

  // A free slot's number, or `kNoSlot` when all `kMaxSlots` are in use.
  static std::uint32_t take();
  static void give(std::uint32_t slot);
  static void* address(std::uint32_t slot);
  // Slots in use now: for tests.
  static std::uint32_t in_use();
};

// The allocator `std::allocate_shared` makes a pooled copy with: its one allocation is the slot
// taken beforehand, and its release gives the slot back.
template <class T>
struct SmallBytesSlot {
  using value_type = T;
  std::uint32_t slot = SmallBytesPool::kNoSlot;

  SmallBytesSlot() = default;
  explicit SmallBytesSlot(std::uint32_t taken) : slot(taken) {}
  template <class U>
  SmallBytesSlot(const SmallBytesSlot<U>& other) : slot(other.slot) {}  // NOLINT: rebinding

  T* allocate(std::size_t n) {
    static_assert(sizeof(T) <= SmallBytesPool::kSlotSize);
    static_assert(alignof(T) <= SmallBytesPool::kSlotAlign);
    if (n != 1 || slot == SmallBytesPool::kNoSlot) throw std::bad_alloc();
    return static_cast<T*>(SmallBytesPool::address(slot));
  }
  void deallocate(T* /*p*/, std::size_t /*n*/) { SmallBytesPool::give(slot); }

  template <class U>
  friend bool operator==(const SmallBytesSlot& a, const SmallBytesSlot<U>& b) {
    return a.slot == b.slot;
  }
};

}  // namespace zorvane::serialize
