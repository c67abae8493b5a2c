#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace zorvane::common {

// A contiguous list that holds up to N elements inside itself and moves them all to the heap
// once it grows past that. Readers of every received DATA submessage use it, so that the
// common case (a few small entries) allocates nothing. Only the elements in use are made: an
// empty list costs what its counters cost, however large T and N are. A list moved from is
// empty.
template <class T, std::size_t N>
class SmallVector {
  static_assert(N > 0, "a small vector holds at least one element inline");

 public:
  SmallVector() = default;
  // `n` value-initialised elements.
  explicit SmallVector(std::size_t n) { resize(n); }
  explicit SmallVector(std::span<const T> items) { assign(items); }
  SmallVector(const SmallVector& other) {
    if (other.heap_used_) {
      heap_ = other.heap_;
      heap_used_ = true;
    } else {
      construct_from(other.slots(), other.size_);
    }
    size_ = other.size_;
  }
  SmallVector(SmallVector&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    take(std::move(other));
  }
  SmallVector& operator=(const SmallVector& other) {
    if (this != &other) assign(other.view());
    return *this;
  }
  SmallVector& operator=(SmallVector&& other) noexcept(std::is_nothrow_move_constructible_v<T>) {
    if (this != &other) {
      clear();
      take(std::move(other));
    }
    return *this;
  }
  ~SmallVector() { destroy_inline(); }

  void assign(std::span<const T> items) {
    clear();
    if (items.size() > N) {
      heap_.assign(items.begin(), items.end());
      heap_used_ = true;
    } else {
      construct_from(items.data(), items.size());
    }
    size_ = items.size();
  }

  // New elements are value-initialised; elements past `n` are destroyed.
  void resize(std::size_t n) {
    if (!heap_used_ && n <= N) {
      T* inline_items = slots();
      for (std::size_t i = size_; i < n; ++i) ::new (static_cast<void*>(inline_items + i)) T();
      if (n < size_) std::destroy(inline_items + n, inline_items + size_);
    } else {
      spill();
      heap_.resize(n);
    }
    size_ = n;
  }

  void push_back(const T& item) { emplace_back(item); }
  void push_back(T&& item) { emplace_back(std::move(item)); }
  template <class... Args>
  T& emplace_back(Args&&... args) {
    T* made;
    if (!heap_used_ && size_ < N) {
      made = ::new (static_cast<void*>(slots() + size_)) T(std::forward<Args>(args)...);
    } else if (heap_used_) {
      made = &heap_.emplace_back(std::forward<Args>(args)...);
    } else {
      // The arguments may name one of the inline elements, which the spill moves away: the
      // new element is made first, as std::vector makes it before it grows.
      T item(std::forward<Args>(args)...);
      spill();
      made = &heap_.emplace_back(std::move(item));
    }
    ++size_;
    return *made;
  }

  // Room for `n` elements without growing again: on the heap once that is past N.
  void reserve(std::size_t n) {
    if (n <= N) return;
    spill();
    heap_.reserve(n);
  }

  void clear() {
    destroy_inline();
    heap_.clear();
    heap_used_ = false;
    size_ = 0;
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // True once the elements live on the heap.
  bool on_heap() const { return heap_used_; }

  T* data() { return on_heap() ? heap_.data() : slots(); }
  const T* data() const { return on_heap() ? heap_.data() : slots(); }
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
  T* slots() { return std::launder(reinterpret_cast<T*>(storage_)); }
  const T* slots() const { return std::launder(reinterpret_cast<const T*>(storage_)); }

  // Copies of `n` elements into the (empty) inline room; a loop, as lists are short.
  void construct_from(const T* items, std::size_t n) {
    T* into = slots();
    for (std::size_t i = 0; i < n; ++i) ::new (static_cast<void*>(into + i)) T(items[i]);
  }

  // The inline elements are alive only while the list is not on the heap.
  void destroy_inline() {
    if (!heap_used_) std::destroy(slots(), slots() + size_);
  }

  void spill() {
    if (heap_used_) return;
    heap_.reserve(2 * N);
    T* inline_items = slots();
    for (std::size_t i = 0; i < size_; ++i) heap_.push_back(std::move(inline_items[i]));
    std::destroy(inline_items, inline_items + size_);
    heap_used_ = true;
  }

  // Into an empty list; `other` is left empty.
  void take(SmallVector&& other) {
    if (other.heap_used_) {
      heap_ = std::move(other.heap_);
      heap_used_ = true;
    } else {
      T* into = slots();
      T* from = other.slots();
      for (std::size_t i = 0; i < other.size_; ++i) {
        ::new (static_cast<void*>(into + i)) T(std::move(from[i]));
      }
    }
    size_ = other.size_;
    other.clear();
  }

  alignas(T) unsigned char storage_[N * sizeof(T)];
  std::vector<T> heap_;
  std::size_t size_ = 0;
  bool heap_used_ = false;
};

}  // namespace zorvane::common
