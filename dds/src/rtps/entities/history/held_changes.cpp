#include "rtps/entities/history/held_changes.hpp"

#include <utility>

namespace zorvane::rtps::entities::history {

void HeldChanges::push_back(SharedCacheChange change) {
  slot_of_.emplace(change.get(), first_number_ + slots_.size());
  slots_.push_back(std::move(change));
}

SharedCacheChange HeldChanges::take(const CacheChange* change) {
  const auto found = slot_of_.find(change);
  if (found == slot_of_.end()) return nullptr;
  const auto index = static_cast<std::size_t>(found->second - first_number_);
  slot_of_.erase(found);
  SharedCacheChange taken = std::move(slots_[index]);
  tidy();
  return taken;
}

SharedCacheChange HeldChanges::vacate(std::size_t index) {
  SharedCacheChange taken = std::move(slots_[index]);
  slot_of_.erase(taken.get());
  return taken;
}

void HeldChanges::tidy() {
  while (!slots_.empty() && !slots_.front()) {
    slots_.pop_front();
    ++first_number_;
  }
  while (!slots_.empty() && !slots_.back()) slots_.pop_back();
  if (slots_.size() - slot_of_.size() <= slot_of_.size()) return;
  // Each compaction follows at least as many removals as it moves changes.
  std::size_t kept = 0;
  for (std::size_t index = 0; index < slots_.size(); ++index) {
    if (!slots_[index]) continue;
    if (index != kept) {
      slot_of_.find(slots_[index].get())->second = first_number_ + kept;
      slots_[kept] = std::move(slots_[index]);
    }
    ++kept;
  }
  slots_.resize(kept);
}

}  // namespace zorvane::rtps::entities::history
