#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"

namespace zorvane::rtps::entities::history {

// Idle changes kept for reuse, so that steady writing does not allocate a change and a
// payload buffer per sample. Taken and returned at the end of the idle list. The memory of a
// shared change (its control block, which holds the change) is reused as well, from the
// blocks each thread keeps, a bounded number, of those it freed, so that sharing a change does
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

  // A pool with capacity `count`, holding min(count, kMaxPrefilled) default changes.
  explicit CacheChangePool(std::size_t count);
  // An empty pool with capacity `cap`.
  static CacheChangePool with_cap(std::size_t cap);

  CacheChangePool(const CacheChangePool&) = delete;
  CacheChangePool& operator=(const CacheChangePool&) = delete;
  CacheChangePool(CacheChangePool&&) = default;
  CacheChangePool& operator=(CacheChangePool&&) = default;

  // The most recently returned idle change, or a default one when none is idle. The taker
  // prepares it with `CacheChange::reset`.
  CacheChange take_change();
  // Shares a filled change so that it can come back to this pool; the change is moved once,
  // into the shared block.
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

 private:
  struct Idle {
    mutable std::mutex mutex;
    std::vector<CacheChange> changes;
    std::size_t cap = 0;

    // Keeps `change` when there is room; the lock is taken unless this thread holds it for
    // `return_changes`.
    void park(CacheChange&& change);
  };
  struct ReturningDeleter;
  template <class T, std::size_t Shape>
  struct BlockAllocator;

  explicit CacheChangePool(std::shared_ptr<Idle> idle);

  std::shared_ptr<Idle> idle_;
};

}  // namespace zorvane::rtps::entities::history
