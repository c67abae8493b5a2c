#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <iterator>
#include <unordered_map>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"

namespace zorvane::rtps::entities::history {

// The changes a reader cache holds, in the order it accepted them. A subscriber takes its
// samples in instance order, not in arrival order, so any one of them may leave: the object
// itself is found through an index by address and leaves an empty slot behind, which costs
// constant time (amortised) whatever the number held. Neither end is ever an empty slot, and
// the slots are compacted once the empty ones outnumber the held ones.
//
// The index keeps the nodes of changes that left (a few) and reuses them for the next ones,
// so that steady traffic does not allocate per change.
//
// Not locked: the cache's lock covers it.
class HeldChanges {
 public:
  // Walks the held changes in order of acceptance, past the empty slots.
  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = SharedCacheChange;
    using difference_type = std::ptrdiff_t;
    using pointer = const SharedCacheChange*;
    using reference = const SharedCacheChange&;

    const_iterator() = default;
    reference operator*() const { return *at_; }
    pointer operator->() const { return &*at_; }
    const_iterator& operator++() {
      ++at_;
      skip_empty();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      return a.at_ == b.at_;
    }

   private:
    friend class HeldChanges;
    using Slot = std::deque<SharedCacheChange>::const_iterator;
    const_iterator(Slot at, Slot end) : at_(at), end_(end) { skip_empty(); }
    void skip_empty() {
      while (at_ != end_ && !*at_) ++at_;
    }

    Slot at_;
    Slot end_;
  };

  // Appends `change`, which is not held yet (every change accepted is a share of its own).
  void push_back(SharedCacheChange change);
  // Takes `change` out when it is held, this very object; empty otherwise.
  SharedCacheChange take(const CacheChange* change);
  // Takes out the first change in order of acceptance for which `match` holds; empty when
  // none does. A search through all of them.
  template <typename Match>
  SharedCacheChange take_first(Match&& match);
  // Takes out every change for which `match` holds and hands it to `sink`, in order of
  // acceptance, in one pass through all of them.
  template <typename Match, typename Sink>
  void take_all(Match&& match, Sink&& sink);

  std::size_t size() const { return slot_of_.size(); }
  bool empty() const { return slot_of_.empty(); }
  const SharedCacheChange& front() const { return slots_.front(); }
  const SharedCacheChange& back() const { return slots_.back(); }
  const_iterator begin() const { return {slots_.begin(), slots_.end()}; }
  const_iterator end() const { return {slots_.end(), slots_.end()}; }

 private:
  using Index = std::unordered_map<const CacheChange*, std::uint64_t>;
  static constexpr std::size_t kSpareNodes = 1024;

  // Empties the slot at `index` and forgets its change, leaving the ends as they are.
  SharedCacheChange vacate(std::size_t index);
  // Forgets the change at `found`, keeping its node for reuse while there is room.
  void forget(Index::iterator found);
  // Drops empty slots at both ends, and compacts when the empty ones are most.
  void tidy();

  std::deque<SharedCacheChange> slots_;
  // The number of `slots_.front()`; slot numbers only grow, so those of the changes held stay
  // true as the front is dropped.
  std::uint64_t first_number_ = 0;
  // Every change held, by address, with its slot number.
  Index slot_of_;
  // Nodes of the index whose changes left.
  std::vector<Index::node_type> spare_;
};

template <typename Match>
SharedCacheChange HeldChanges::take_first(Match&& match) {
  for (std::size_t index = 0; index < slots_.size(); ++index) {
    if (slots_[index] && match(*slots_[index])) {
      SharedCacheChange taken = vacate(index);
      tidy();
      return taken;
    }
  }
  return nullptr;
}

template <typename Match, typename Sink>
void HeldChanges::take_all(Match&& match, Sink&& sink) {
  for (std::size_t index = 0; index < slots_.size(); ++index) {
    if (slots_[index] && match(*slots_[index])) sink(vacate(index));
  }
  tidy();
}

}  // namespace zorvane::rtps::entities::history
