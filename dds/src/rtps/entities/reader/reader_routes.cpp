#include "rtps/entities/reader/reader_routes.hpp"

#include <utility>

namespace zorvane::rtps::entities::reader {

bool ReaderRoutes::find(const RouteKey& key, DeliveryReaders& out) {
  const std::uint64_t epoch = epoch_->load();
  bool stale = false;
  const bool kept = published_.read([&](const Routes* routes) {
    if (!routes) return false;
    if (routes->epoch != epoch) {
      stale = true;
      return false;
    }
    const auto found = routes->table.find(key);
    if (found == routes->table.end()) return false;
    out = DeliveryReaders(found->second);
    return true;
  });
  if (!kept) {
    if (stale) drop_stale();
    return false;
  }
  for (const auto& reader : out) reader->begin_processing();
  // A removal raises the epoch before it waits for the counters: either it sees the counters
  // raised here, or this sees the new epoch.
  if (epoch_->load() == epoch) return true;
  for (const auto& reader : out) reader->end_processing();
  out = {};
  return false;
}

void ReaderRoutes::keep(const RouteKey& key, const DeliveryReaders& readers, std::uint64_t epoch) {
  if (readers.empty()) return;
  std::unique_ptr<Routes> replaced;  // released after the lock
  std::lock_guard guard(mutex_);
  if (epoch_->load() != epoch) return;
  auto next = std::make_unique<Routes>();
  next->epoch = epoch;
  // Copied whole: a table is rebuilt route by route once per change of the matches, and its
  // routes are the matched writers that sent since, so the copies stay few and small.
  if (const Routes* current = published_.current(); current && current->epoch == epoch) {
    next->table = current->table;
  }
  next->table.insert_or_assign(key, readers.shared());
  replaced = published_.replace(std::move(next));
}

void ReaderRoutes::clear() {
  std::unique_ptr<Routes> dropped;
  std::lock_guard guard(mutex_);
  dropped = published_.replace(nullptr);
}

void ReaderRoutes::drop_stale() {
  std::unique_ptr<Routes> dropped;
  std::lock_guard guard(mutex_);
  const Routes* current = published_.current();
  if (current && current->epoch != epoch_->load()) dropped = published_.replace(nullptr);
}

}  // namespace zorvane::rtps::entities::reader
