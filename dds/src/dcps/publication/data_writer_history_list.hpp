#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "types/sequence_number.hpp"

namespace zorvane::dcps::publication {

// A writer history's list in its order. The oldest element is the one that most often leaves,
// so taking the front costs no shift: the list starts at an offset into its storage, which is
// closed once half of it lies unused. It counts the places where the numbering falls, so that
// a list numbered in order is known without a walk. `NumberOf::of(const T&)` gives an element's
// sequence number.
template <class T, class NumberOf>
class HistoryList {
 public:
  std::span<const T> view() const { return {items_.data() + head_, size()}; }
  std::size_t size() const { return items_.size() - head_; }
  bool empty() const { return size() == 0; }
  const T& front() const { return items_[head_]; }
  const T& operator[](std::size_t at) const { return items_[head_ + at]; }
  // Whether the numbers rise from front to back.
  bool in_order() const { return descents_ == 0; }

  void push_back(T item) { insert(size(), std::move(item)); }
  void insert(std::size_t at, T item) {
    const std::size_t n = size();
    if (at > 0 && at < n && falls((*this)[at - 1], (*this)[at])) --descents_;
    if (at > 0 && falls((*this)[at - 1], item)) ++descents_;
    if (at < n && falls(item, (*this)[at])) ++descents_;
    if (at == n) {
      items_.push_back(std::move(item));
    } else {
      items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(head_ + at), std::move(item));
    }
  }
  // Out of the list, returned.
  T take(std::size_t at) {
    const std::size_t n = size();
    if (at > 0 && falls((*this)[at - 1], (*this)[at])) --descents_;
    if (at + 1 < n && falls((*this)[at], (*this)[at + 1])) --descents_;
    if (at > 0 && at + 1 < n && falls((*this)[at - 1], (*this)[at + 1])) ++descents_;
    T out = std::move(items_[head_ + at]);
    if (at == 0) {
      items_[head_] = T{};
      ++head_;
      close_gap();
    } else {
      items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(head_ + at));
    }
    return out;
  }
  // Takes the elements from the front for as long as `leaves` holds, handing each to `out` in
  // list order; the storage is closed once for all of them.
  template <class Leaves, class Out>
  void take_front_while(Leaves leaves, Out out) {
    std::size_t end = head_;
    while (end < items_.size() && leaves(std::as_const(items_[end]))) {
      // A list in order has no fall to lose.
      if (descents_ != 0 && end + 1 < items_.size() && falls(items_[end], items_[end + 1])) {
        --descents_;
      }
      out(std::move(items_[end]));
      items_[end] = T{};
      ++end;
    }
    if (end == head_) return;
    head_ = end;
    close_gap();
  }
  // Takes every element `leaves` holds for, in one walk, handing each to `out` in list order.
  template <class Leaves, class Out>
  void take_if(Leaves leaves, Out out) {
    std::size_t kept = head_;
    descents_ = 0;
    for (std::size_t i = head_; i < items_.size(); ++i) {
      if (leaves(std::as_const(items_[i]))) {
        out(std::move(items_[i]));
        continue;
      }
      if (kept > head_ && falls(items_[kept - 1], items_[i])) ++descents_;
      if (kept != i) items_[kept] = std::move(items_[i]);
      ++kept;
    }
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(kept), items_.end());
    close_gap();
  }
  void clear() {
    items_.clear();
    head_ = 0;
    descents_ = 0;
  }

 private:
  // As 64-bit values: one comparison where the members' takes two.
  static bool falls(const T& earlier, const T& later) {
    return NumberOf::of(later).value() < NumberOf::of(earlier).value();
  }
  // Amortised: a close moves at most as many elements as were taken since the last one.
  void close_gap() {
    if (head_ == items_.size()) {
      clear();
    } else if (head_ >= kSlack && 2 * head_ >= items_.size()) {
      items_.erase(items_.begin(), items_.begin() + static_cast<std::ptrdiff_t>(head_));
      head_ = 0;
    }
  }

  static constexpr std::size_t kSlack = 16;
  std::vector<T> items_;
  std::size_t head_ = 0;
  std::size_t descents_ = 0;
};

}  // namespace zorvane::dcps::publication
