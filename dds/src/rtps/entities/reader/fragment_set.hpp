#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace zorvane::rtps::entities::reader {

// The fragment numbers (1-based) received of one sample, one bit each: adding a fragment is
// constant time whatever order the fragments come in. It grows to the highest number added,
// which the caller bounds by the sample's fragment count.
class FragmentSet {
 public:
  FragmentSet() = default;
  FragmentSet(std::initializer_list<std::uint32_t> numbers) {
    for (const std::uint32_t n : numbers) insert(n);
  }

  // Number 0 is no fragment and is ignored.
  void insert(std::uint32_t n) {
    if (n == 0) return;
    const std::size_t bit = n - 1;
    if (bit / 64 >= words_.size()) words_.resize(bit / 64 + 1, 0);
    words_[bit / 64] |= std::uint64_t{1} << (bit % 64);
  }
  bool contains(std::uint32_t n) const {
    if (n == 0) return false;
    const std::size_t bit = n - 1;
    return bit / 64 < words_.size() && ((words_[bit / 64] >> (bit % 64)) & 1) != 0;
  }
  bool empty() const {
    for (const std::uint64_t word : words_) {
      if (word != 0) return false;
    }
    return true;
  }
  void clear() { words_.clear(); }

  friend bool operator==(const FragmentSet& a, const FragmentSet& b) {
    const std::size_t n = a.words_.size() > b.words_.size() ? a.words_.size() : b.words_.size();
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t x = i < a.words_.size() ? a.words_[i] : 0;
      const std::uint64_t y = i < b.words_.size() ? b.words_[i] : 0;
      if (x != y) return false;
    }
    return true;
  }

 private:
  std::vector<std::uint64_t> words_;
};

}  // namespace zorvane::rtps::entities::reader
