#include "rtps/entities/reader/reader_routes.hpp"

#include <utility>

namespace zorvane::rtps::entities::reader {

bool ReaderRoutes::find(const RouteKey& key, DeliveryReaders& out) {
  const std::uint64_t epoch = epoch_->load();
  {
    std::unique_lock guard(mutex_);
    if (table_epoch_ != epoch) {
      Table stale;
      stale.swap(table_);
      table_epoch_ = epoch;
      guard.unlock();
      return false;
    }
    const auto found = table_.find(key);
    if (found == table_.end()) return false;
    out = found->second;
  }
  for (const auto& reader : out) reader->begin_processing();
  // A removal raises the epoch before it waits for the counters: either it sees the counters
  // raised here, or this sees the new epoch.
  if (epoch_->load() == epoch) return true;
  for (const auto& reader : out) reader->end_processing();
  out.clear();
  return false;
}

void ReaderRoutes::keep(const RouteKey& key, const DeliveryReaders& readers, std::uint64_t epoch) {
  if (readers.empty()) return;
  Table stale;
  std::lock_guard guard(mutex_);
  if (epoch_->load() != epoch) return;
  if (table_epoch_ != epoch) {
    stale.swap(table_);
    table_epoch_ = epoch;
  }
  table_.insert_or_assign(key, readers);
}

void ReaderRoutes::clear() {
  Table dropped;
  std::lock_guard guard(mutex_);
  dropped.swap(table_);
}

}  // namespace zorvane::rtps::entities::reader
