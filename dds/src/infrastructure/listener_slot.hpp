#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "infrastructure/status_kind.hpp"

namespace zorvane::infrastructure {

// An entity's listener of type `L` with its status mask: the one slot every entity (topic,
// participant, publisher, subscriber, writer, reader) keeps them in.
//
// The listener and the mask are stored together by one `replace` and read together by one
// `snapshot`, so a reader never sees the mask of one `set_listener` with the listener of
// another. A snapshot copies the listener's shared pointer out (no allocation); the caller
// runs the listener on that copy with no lock held, so a listener may replace itself.
//
// Thread-safe: a `std::shared_mutex` of the slot's own, held only to copy or swap the pair;
// readers share it and never wait for a lock of any other state of the entity. The previous
// listener of a `replace` is released after the lock, so its destructor may reach the slot.
//
// Why not `std::atomic<std::shared_ptr<...>>`: g++ 12's libstdc++ compiles it, but its
// `load()` reads the stored pointer and then drops its internal lock bit with a relaxed
// `fetch_sub`, so a later `store` writes the pointer with no happens-before edge from that
// read. ThreadSanitizer (clang 14 and g++ 12, both with libstdc++ 12) reports it as a data race
// inside bits/shared_ptr_atomic.h as soon as one thread stores while others load. The
// `shared_mutex` costs a snapshot what today's hand-written slots cost: one shared lock and
// one reference count increment.
//
// An empty slot (most groups' and participants', asked per delivered sample) answers without
// the lock: `present_` is stored under the exclusive lock with the pair, so a read that sees it
// false is one ordered before that `replace`.
template <class L>
class ListenerSlot {
 public:
  // What one read of the slot sees.
  struct Snapshot {
    std::shared_ptr<L> listener;
    StatusMask mask;
  };

  ListenerSlot(std::shared_ptr<L> listener, StatusMask mask)
      : listener_(std::move(listener)), mask_(mask), present_(listener_ != nullptr) {}
  ListenerSlot(const ListenerSlot&) = delete;
  ListenerSlot& operator=(const ListenerSlot&) = delete;

  // The listener and the mask as one `replace` stored them.
  Snapshot snapshot() const {
    std::shared_lock lock(mutex_);
    return Snapshot{listener_, mask_};
  }
  std::shared_ptr<L> listener() const {
    if (!present_.load(std::memory_order_acquire)) return nullptr;
    std::shared_lock lock(mutex_);
    return listener_;
  }
  StatusMask mask() const {
    std::shared_lock lock(mutex_);
    return mask_;
  }

  // Stores `listener` (none to clear it) with `mask`.
  void replace(std::shared_ptr<L> listener, StatusMask mask) {
    std::shared_ptr<L> previous;  // declared first: released after the lock
    std::unique_lock lock(mutex_);
    previous = std::exchange(listener_, std::move(listener));
    mask_ = mask;
    present_.store(listener_ != nullptr, std::memory_order_release);
  }
  // No listener, every status in the mask: what the entities' clear and remove operations
  // store.
  void clear() { replace(nullptr, STATUS_MASK_ALL); }

 private:
  mutable std::shared_mutex mutex_;
  std::shared_ptr<L> listener_;
  StatusMask mask_;
  std::atomic<bool> present_;
};

}  // namespace zorvane::infrastructure
