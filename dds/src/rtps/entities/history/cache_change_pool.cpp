#include "rtps/entities/history/cache_change_pool.hpp"

#include <algorithm>
#include <atomic>

namespace zorvane::rtps::entities::history {

// Runs once, on the thread that drops the last reference. `returned` is set by
// `return_change`; a change nobody gave back is simply freed, as is one whose pool is gone.
struct CacheChangePool::ReturningDeleter {
  std::weak_ptr<Idle> pool;
  std::atomic<bool> returned{false};

  explicit ReturningDeleter(std::weak_ptr<Idle> to) : pool(std::move(to)) {}
  ReturningDeleter(ReturningDeleter&& other) noexcept
      : pool(std::move(other.pool)), returned(other.returned.load()) {}

  void operator()(CacheChange* change) const {
    std::unique_ptr<CacheChange> owned(change);
    if (!returned.load(std::memory_order_acquire)) return;
    if (auto idle = pool.lock()) idle->park(std::move(*owned));
  }
};

void CacheChangePool::Idle::park(CacheChange&& change) {
  // A received payload is a share of its message or of a whole receive area: an idle change
  // holding it would keep that memory alive until it is taken again, which a reader's pool may
  // never do. Only an owned buffer is worth keeping.
  if (change.data_payload.is_shared()) change.data_payload.value = DataPayload::Owned{};
  std::lock_guard lock(mutex);
  if (changes.size() < cap) changes.push_back(std::move(change));
}

CacheChangePool::CacheChangePool(std::size_t count) : idle_(std::make_shared<Idle>()) {
  idle_->cap = count;
  idle_->changes.resize(std::min(count, kMaxPrefilled));
}

CacheChangePool CacheChangePool::with_cap(std::size_t cap) {
  auto idle = std::make_shared<Idle>();
  idle->cap = cap;
  return CacheChangePool(std::move(idle));
}

CacheChange CacheChangePool::take_change() {
  std::lock_guard lock(idle_->mutex);
  if (idle_->changes.empty()) return CacheChange{};
  // Assigned, not move-constructed: g++ 12 at -O2 sees an uninitialised payload otherwise.
  CacheChange change;
  change = std::move(idle_->changes.back());
  idle_->changes.pop_back();
  return change;
}

SharedCacheChange CacheChangePool::share_change(CacheChange change) {
  return SharedCacheChange(new CacheChange(std::move(change)), ReturningDeleter{idle_});
}

void CacheChangePool::return_change(SharedCacheChange change) {
  if (!change) return;
  if (auto* deleter = std::get_deleter<ReturningDeleter>(change)) {
    deleter->returned.store(true, std::memory_order_release);
    return;  // dropping `change` here may be the last release, which parks it
  }
  if (change.use_count() == 1) {
    // Sole owner of a plain shared change: it is not const underneath (make_shared of a
    // CacheChange), so it can be moved out.
    idle_->park(std::move(const_cast<CacheChange&>(*change)));
  }
}

std::size_t CacheChangePool::cap() const { return idle_->cap; }

std::size_t CacheChangePool::idle_count() const {
  std::lock_guard lock(idle_->mutex);
  return idle_->changes.size();
}

}  // namespace zorvane::rtps::entities::history
