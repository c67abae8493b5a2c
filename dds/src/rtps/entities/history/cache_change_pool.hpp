#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <utility>

#include "rtps/entities/history/cache_change.hpp"

namespace zorvane::rtps::entities::history {

class CacheChangePool;

// A change of a pool, taken to be filled in place: it lives in the pool's slot, which
// `CacheChangePool::share_change` shares as it is, without moving the change. Dropped unshared,
// the slot goes back to the pool idle.
class PooledChange {
 public:
  PooledChange() = default;
  PooledChange(PooledChange&& other) noexcept : slot_(std::exchange(other.slot_, nullptr)) {}
  PooledChange& operator=(PooledChange&& other) noexcept;
  PooledChange(const PooledChange&) = delete;
  PooledChange& operator=(const PooledChange&) = delete;
  ~PooledChange();

  CacheChange& operator*() const;
  CacheChange* operator->() const { return &**this; }

 private:
  friend class CacheChangePool;
  struct Slot;
  explicit PooledChange(Slot* slot) : slot_(slot) {}

  Slot* slot_ = nullptr;
};

// Idle changes kept for reuse, so that steady writing does not allocate a change and a
// payload buffer per sample. Each change lives in a slot that keeps it, buffers and all, while
// it is idle, taken, shared and idle again: taking is a pop from the idle list and returning a
// push, most recently returned first. The slots and the control blocks of their shares come
// from the blocks each thread keeps, a bounded number, of those it freed, so that sharing does
// not allocate either once traffic is steady.
//
// A change goes back into the pool exactly once, after its last reference is gone, whichever
// thread drops that reference: changes shared with `share_change` carry a deleter that parks
// them in the pool once `return_change` was called for them. The pool is therefore safe to use
// from several threads; its own lock is held only for a push or a pop.
class CacheChangePool {
 public:
  // Most idle changes made up front, whatever the capacity asked for: the capacity comes
  // from resource limits that may be "unlimited".
  static constexpr std::size_t kMaxPrefilled = 1024;
  // Most freed blocks a thread keeps per shape for its next changes; past it they go back to
  // the heap.
  static constexpr std::size_t kKeptBlocksPerThread = 16384;

  // A pool with capacity `count`, holding min(count, kMaxPrefilled) default changes.
  explicit CacheChangePool(std::size_t count);
  // An empty pool with capacity `cap`.
  static CacheChangePool with_cap(std::size_t cap);

  CacheChangePool(const CacheChangePool&) = delete;
  CacheChangePool& operator=(const CacheChangePool&) = delete;
  CacheChangePool(CacheChangePool&& other) noexcept : idle_(std::exchange(other.idle_, nullptr)) {}
  CacheChangePool& operator=(CacheChangePool&& other) noexcept;
  // Frees the idle changes; those still shared are freed by their last holder.
  ~CacheChangePool();

  // The most recently returned idle change, in its slot, or a default one when none is idle.
  // The taker prepares it with `CacheChange::reset`.
  PooledChange take_pooled();
  // The same change moved out of its slot (a default one when none is idle).
  CacheChange take_change();
  // Shares a filled change so that it can come back to this pool: a taken one in place, another
  // moved once, into a slot of its own (the idle changes stay idle).
  SharedCacheChange share_change(PooledChange&& change);
  SharedCacheChange share_change(CacheChange&& change);
  // Shares a filled change in one block (recycled by the thread, as the others are) that no
  // pool takes back on its own: no deleter to find and no pool to reach when it is made or
  // released, for a change whose last holder just lets it go. `return_change` keeps it only
  // from its last holder.
  static SharedCacheChange share_plain(CacheChange&& change);
  // Shares a filled change that comes back to this pool on its last release, as if
  // `return_change` had been called for it already: for a change handed on to holders that
  // never give it back.
  SharedCacheChange share_returned(CacheChange&& change);
  // Gives back this holder's reference. When it is the last one (now, or later when the
  // other holders let go of a change made by `share_change`) and fewer than `cap` changes are
  // idle, the change is kept for reuse, unchanged but for a shared payload, which it lets go;
  // otherwise it is freed. A change shared by plain `std::make_shared` can come back only when
  // this reference is already the last.
  void return_change(SharedCacheChange change);
  // `return_change` of each, emptying them, with the pool's lock taken once for every change
  // whose last reference goes now: an acknowledgement lets go of many changes at once.
  void return_changes(std::span<SharedCacheChange> changes);

  std::size_t cap() const;
  std::size_t idle_count() const;
  // How many freed blocks, of every shape, this thread keeps for its next changes.
  static std::size_t kept_blocks();

 private:
  friend class PooledChange;
  using Slot = PooledChange::Slot;
  struct Idle;
  struct SlotDeleter;
  template <class T, std::size_t Shape>
  struct BlockAllocator;

  explicit CacheChangePool(Idle* idle) : idle_(idle) {}
  Slot* pop_or_make();
  SharedCacheChange share_slot(Slot* slot, bool returned);

  Idle* idle_ = nullptr;
};

}  // namespace zorvane::rtps::entities::history
