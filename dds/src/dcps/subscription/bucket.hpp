#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <utility>
#include <vector>

#include "rtps/entities/history/cache_change.hpp"

namespace zorvane::dcps::subscription {

using rtps::entities::history::CacheChange;
using rtps::entities::history::SharedCacheChange;

// The changes of one instance, in the order its reader keeps them: one contiguous array with
// room at its front, so that taking the first change (the common removal) moves nothing and
// an instance of one or two changes holds little more than them. The dead front is given
// back once it is as long as the rest, which keeps every step amortised constant but the
// insertion before later changes and the removal of a later change.
class Bucket {
 public:
  using const_iterator = std::vector<SharedCacheChange>::const_iterator;

  bool empty() const { return head_ == items_.size(); }
  std::size_t size() const { return items_.size() - head_; }
  const SharedCacheChange& front() const { return items_[head_]; }
  const SharedCacheChange& back() const { return items_.back(); }
  const SharedCacheChange& operator[](std::size_t i) const { return items_[head_ + i]; }
  const_iterator begin() const { return items_.begin() + static_cast<std::ptrdiff_t>(head_); }
  const_iterator end() const { return items_.end(); }

  void push_back(SharedCacheChange change) { items_.push_back(std::move(change)); }
  // Puts `change` at position `at` (0 to size()).
  void insert(std::size_t at, SharedCacheChange change) {
    if (at == 0 && head_ > 0) {
      items_[--head_] = std::move(change);
      return;
    }
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(head_ + at), std::move(change));
  }

  // Takes out the first change `match` accepts; null when none does. Taking the first
  // change moves nothing.
  template <class Match>
  SharedCacheChange remove_first(Match&& match) {
    auto found = std::find_if(begin_mut(), items_.end(), [&](const auto& c) { return match(*c); });
    if (found == items_.end()) return nullptr;
    SharedCacheChange removed = std::move(*found);
    if (found == begin_mut()) {
      ++head_;
    } else {
      items_.erase(found);
    }
    trim_front();
    return removed;
  }

  // Takes out the first `count` changes (1 to size()) and answers the first of them.
  SharedCacheChange drop_front(std::size_t count) {
    SharedCacheChange first = std::move(items_[head_]);
    for (std::size_t i = 1; i < count; ++i) items_[head_ + i].reset();
    head_ += count;
    trim_front();
    return first;
  }

  // Takes out every change `match` accepts in one pass, keeping the order of the rest, and
  // appends them to `out` in their order here; answers how many went.
  template <class Match>
  std::size_t remove_all(Match&& match, std::vector<SharedCacheChange>& out) {
    const auto first = begin_mut();
    auto kept = first;
    for (auto it = first; it != items_.end(); ++it) {
      if (match(**it)) {
        out.push_back(std::move(*it));
      } else {
        if (kept != it) *kept = std::move(*it);
        ++kept;
      }
    }
    const auto gone = static_cast<std::size_t>(items_.end() - kept);
    items_.erase(kept, items_.end());
    trim_front();
    return gone;
  }

  // Takes out every change.
  std::vector<SharedCacheChange> take_all() {
    std::vector<SharedCacheChange> all(std::make_move_iterator(begin_mut()),
                                       std::make_move_iterator(items_.end()));
    items_.clear();
    head_ = 0;
    return all;
  }

 private:
  std::vector<SharedCacheChange>::iterator begin_mut() {
    return items_.begin() + static_cast<std::ptrdiff_t>(head_);
  }
  void trim_front() {
    if (head_ == 0 || head_ * 2 < items_.size()) return;
    items_.erase(items_.begin(), begin_mut());
    head_ = 0;
  }

  std::vector<SharedCacheChange> items_;
  std::size_t head_ = 0;
};

}  // namespace zorvane::dcps::subscription
