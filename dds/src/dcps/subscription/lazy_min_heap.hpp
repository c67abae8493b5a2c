#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <vector>

namespace zorvane::dcps::subscription {

// A binary min-heap whose entries may go stale: instead of being found and taken out when
// what they stand for changes, an entry is dropped when it reaches the top and its owner
// finds it no longer live. Pushing costs a sift in one contiguous array (nothing for an entry
// not smaller than its parent, the common case of a later key) and no allocation once the
// array has grown; the owner compacts it from what is live when stale entries pile up.
template <class Entry>
class LazyMinHeap {
 public:
  void push(Entry entry) {
    heap_.push_back(std::move(entry));
    std::push_heap(heap_.begin(), heap_.end(), std::greater<>{});
  }

  // The least entry `live` accepts, dropping the stale ones above it; null when none is left.
  template <class Live>
  const Entry* top(Live&& live) {
    while (!heap_.empty() && !live(heap_.front())) {
      std::pop_heap(heap_.begin(), heap_.end(), std::greater<>{});
      heap_.pop_back();
    }
    return heap_.empty() ? nullptr : &heap_.front();
  }

  // Drops the top when it equals `entry`: an owner that knows its entry went stale spares the
  // next `top` the check.
  void pop_if_top(const Entry& entry) {
    if (heap_.empty() || !(heap_.front() == entry)) return;
    std::pop_heap(heap_.begin(), heap_.end(), std::greater<>{});
    heap_.pop_back();
  }

  // Rebuilds the heap from `fill(push)` once it holds more than twice `live_count` entries
  // (and a little), so its size stays proportional to what is live.
  template <class Fill>
  void compact_beyond(std::size_t live_count, Fill&& fill) {
    if (heap_.size() <= 2 * live_count + kSlack) return;
    heap_.clear();
    fill([this](Entry entry) { heap_.push_back(std::move(entry)); });
    std::make_heap(heap_.begin(), heap_.end(), std::greater<>{});
  }

  std::size_t size() const { return heap_.size(); }

 private:
  static constexpr std::size_t kSlack = 64;
  std::vector<Entry> heap_;
};

}  // namespace zorvane::dcps::subscription
