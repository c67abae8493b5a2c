/*
 * Keeps changes in a deque of slots beside a hash index from address to slot number, where a
 * slot's position is its number minus `first_number_`. Each removal empties a slot and drops its
 * index entry together, and `tidy` then restores the ends.
 */
#include "rtps/entities/history/held_changes.hpp"

#include <utility>

namespace zorvane::rtps::entities::history {

void HeldChanges::push_back(SharedCacheChange change) {
  // With `first_number_` 5 and 3 slots, the new change gets number 8.
  const std::uint64_t number = first_number_ + slots_.size();
  if (spare_.empty()) {
    slot_of_.emplace(change.get(), number);
  } else {
    Index::node_type node = std::move(spare_.back());
    spare_.pop_back();
    // The key of an extracted node is writable, so it is changed before the node goes back in.
    node.key() = change.get();
    node.mapped() = number;
    slot_of_.insert(std::move(node));
  }
  slots_.push_back(std::move(change));
}

void HeldChanges::forget(Index::iterator found) {
  if (spare_.size() == kSpareNodes) {
    slot_of_.erase(found);
    return;
  }
  spare_.push_back(slot_of_.extract(found));
}

SharedCacheChange HeldChanges::take(const CacheChange* change) {
  const auto found = slot_of_.find(change);
  if (found == slot_of_.end()) return nullptr;
  // Read before `forget`, which invalidates `found`.
  const auto index = static_cast<std::size_t>(found->second - first_number_);
  forget(found);
  SharedCacheChange taken = std::move(slots_[index]);
  tidy();
  return taken;
}

// Tidying is left to the caller, so that positions stay fixed while `take_all` walks them.
SharedCacheChange HeldChanges::vacate(std::size_t index) {
  SharedCacheChange taken = std::move(slots_[index]);
  // A slot vacated already holds no change the index knows.
  if (const auto found = slot_of_.find(taken.get()); found != slot_of_.end()) forget(found);
  return taken;
}

void HeldChanges::tidy() {
  while (!slots_.empty() && !slots_.front()) {
    slots_.pop_front();
    ++first_number_;
  }
  while (!slots_.empty() && !slots_.back()) slots_.pop_back();
  // Held changes each fill a slot, so the subtraction cannot wrap. With 10 slots, 4 held leave 6
  // empty and compaction runs; 5 held do not trigger it.
  if (slots_.size() - slot_of_.size() <= slot_of_.size()) return;
  // Each compaction follows at least as many removals as it moves changes.
  std::size_t kept = 0;
  for (std::size_t index = 0; index < slots_.size(); ++index) {
    if (!slots_[index]) continue;
    if (index != kept) {
      // The index is updated before the move, which empties the pointer used as the key.
      slot_of_.find(slots_[index].get())->second = first_number_ + kept;
      slots_[kept] = std::move(slots_[index]);
    }
    ++kept;
  }
  slots_.resize(kept);
}

}  // namespace zorvane::rtps::entities::history
