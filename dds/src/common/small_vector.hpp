#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace zorvane::common {

// A contiguous list that holds up to N elements inside itself and moves them all to the heap
// once it grows past that. Readers of every received DATA submessage use it, so that the
// common case (a few small entries) allocates nothing. T must be default-constructible.
template <class T, std::size_t N>
class SmallVector {
 public:
  SmallVector() = default;
  // `n` value-initialised elements, made as the list is: no element is reset.
  explicit SmallVector(std::size_t n) {
    if (n > N) {
      heap_.resize(n);
      heap_used_ = true;
    }
    size_ = n;
  }
  explicit SmallVector(std::span<const T> items) { assign(items); }

  void assign(std::span<const T> items) {
    clear();
    if (items.size() > N) {
      heap_.assign(items.begin(), items.end());
      heap_used_ = true;
    } else {
      std::copy(items.begin(), items.end(), inline_.begin());
    }
    size_ = items.size();
  }

  // New elements are value-initialised.
  void resize(std::size_t n) {
    if (!heap_used_ && n <= N) {
      for (std::size_t i = size_; i < n; ++i) inline_[i] = T{};
    } else {
      spill();
      heap_.resize(n);
    }
    size_ = n;
  }

  void push_back(T item) {
    if (!heap_used_ && size_ < N) {
      inline_[size_] = std::move(item);
    } else {
      spill();
      heap_.push_back(std::move(item));
    }
    ++size_;
  }

  // Room for `n` elements without growing again: on the heap once that is past N.
  void reserve(std::size_t n) {
    if (n <= N) return;
    spill();
    heap_.reserve(n);
  }

  void clear() {
    heap_.clear();
    heap_used_ = false;
    size_ = 0;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // True once the elements live on the heap.
  bool on_heap() const { return heap_used_; }

  T* data() { return on_heap() ? heap_.data() : inline_.data(); }
  const T* data() const { return on_heap() ? heap_.data() : inline_.data(); }
  T* begin() { return data(); }
  T* end() { return data() + size_; }
  const T* begin() const { return data(); }
  const T* end() const { return data() + size_; }
  T& operator[](std::size_t i) { return data()[i]; }
  const T& operator[](std::size_t i) const { return data()[i]; }
  std::span<const T> view() const { return {data(), size_}; }

  friend bool operator==(const SmallVector& a, const SmallVector& b) {
    if (a.size_ != b.size_) return false;
    for (std::size_t i = 0; i < a.size_; ++i) {
      if (!(a[i] == b[i])) return false;
    }
    return true;
  }

 private:
  void spill() {
    if (heap_used_) return;
    heap_.reserve(2 * N);
    for (std::size_t i = 0; i < size_; ++i) heap_.push_back(std::move(inline_[i]));
    heap_used_ = true;
  }

  std::array<T, N> inline_{};
  std::vector<T> heap_;
  std::size_t size_ = 0;
  bool heap_used_ = false;
};

}  // namespace zorvane::common
