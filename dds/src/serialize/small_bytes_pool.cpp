#include "serialize/small_bytes_pool.hpp"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZORVANE_POOL_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define ZORVANE_POOL_ASAN 1
#endif
#ifdef ZORVANE_POOL_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace zorvane::serialize {

namespace {

// A free slot is poisoned under the address sanitizer, so that a read through a payload that
// was let go is caught even once its slot is reused.
void poison(void* slot) {
#ifdef ZORVANE_POOL_ASAN
  ASAN_POISON_MEMORY_REGION(slot, SmallBytesPool::kSlotSize);
#else
  (void)slot;
#endif
}

void unpoison(void* slot) {
#ifdef ZORVANE_POOL_ASAN
  ASAN_UNPOISON_MEMORY_REGION(slot, SmallBytesPool::kSlotSize);
#else
  (void)slot;
#endif
}

struct alignas(SmallBytesPool::kSlotAlign) Slot {
  std::byte bytes[SmallBytesPool::kSlotSize];
};
struct Chunk {
  std::array<Slot, SmallBytesPool::kSlotsPerChunk> slots;
};

// The free slots as a stack of their numbers. Its head packs the top slot's number with a
// count raised on every change, so that a slot taken and given back between another thread's
// look and its exchange fails that exchange rather than losing the slots under it.
class Pool {
 public:
  std::uint32_t take() {
    std::uint64_t head = head_.load(std::memory_order_acquire);
    for (;;) {
      const std::uint32_t top = slot_of(head);
      if (top == SmallBytesPool::kNoSlot) {
        if (!grow()) return SmallBytesPool::kNoSlot;
        head = head_.load(std::memory_order_acquire);
        continue;
      }
      const std::uint32_t below = next_[top].load(std::memory_order_relaxed);
      if (head_.compare_exchange_weak(head, pack(below, head), std::memory_order_acquire,
                                      std::memory_order_acquire)) {
        used_.fetch_add(1, std::memory_order_relaxed);
        unpoison(address(top));
        return top;
      }
    }
  }

  void give(std::uint32_t slot) {
    poison(address(slot));
    used_.fetch_sub(1, std::memory_order_relaxed);
    push(slot, slot);
  }

  void* address(std::uint32_t slot) const {
    Chunk* chunk = chunks_[slot / SmallBytesPool::kSlotsPerChunk].load(std::memory_order_acquire);
    return &chunk->slots[slot % SmallBytesPool::kSlotsPerChunk];
  }

  std::uint32_t in_use() const { return used_.load(std::memory_order_relaxed); }

 private:
  static std::uint32_t slot_of(std::uint64_t head) { return static_cast<std::uint32_t>(head); }
  static std::uint64_t pack(std::uint32_t slot, std::uint64_t previous) {
    return ((previous >> 32) + 1) << 32 | slot;
  }

  // Puts the chain `first` .. `last` (linked through `next_`) on top of the stack.
  void push(std::uint32_t first, std::uint32_t last) {
    std::uint64_t head = head_.load(std::memory_order_relaxed);
    do {
      next_[last].store(slot_of(head), std::memory_order_relaxed);
    } while (!head_.compare_exchange_weak(head, pack(first, head), std::memory_order_release,
                                          std::memory_order_relaxed));
  }

  // A chunk more of free slots, unless another thread gave or made some meanwhile; false at
  // the bound.
  bool grow() {
    std::lock_guard lock(grow_mutex_);
    if (slot_of(head_.load(std::memory_order_acquire)) != SmallBytesPool::kNoSlot) return true;
    if (chunk_count_ == SmallBytesPool::kMaxChunks) return false;
    auto* chunk = new Chunk;
    const std::uint32_t first = chunk_count_ * SmallBytesPool::kSlotsPerChunk;
    const std::uint32_t last = first + SmallBytesPool::kSlotsPerChunk - 1;
    for (std::uint32_t slot = first; slot < last; ++slot) {
      next_[slot].store(slot + 1, std::memory_order_relaxed);
    }
    for (auto& slot : chunk->slots) poison(&slot);
    chunks_[chunk_count_++].store(chunk, std::memory_order_release);
    push(first, last);
    return true;
  }

  std::atomic<std::uint64_t> head_{SmallBytesPool::kNoSlot};
  std::atomic<std::uint32_t> used_{0};
  std::array<std::atomic<std::uint32_t>, SmallBytesPool::kMaxSlots> next_{};
  std::array<std::atomic<Chunk*>, SmallBytesPool::kMaxChunks> chunks_{};
  std::mutex grow_mutex_;
  std::uint32_t chunk_count_ = 0;  // under grow_mutex_
};

// Never destroyed: payloads may be let go by threads that outlive static destruction.
Pool& pool() {
  static Pool* const made = new Pool;
  return *made;
}

}  // namespace

std::uint32_t SmallBytesPool::take() { return pool().take(); }
void SmallBytesPool::give(std::uint32_t slot) { pool().give(slot); }
void* SmallBytesPool::address(std::uint32_t slot) { return pool().address(slot); }
std::uint32_t SmallBytesPool::in_use() { return pool().in_use(); }

}  // namespace zorvane::serialize
