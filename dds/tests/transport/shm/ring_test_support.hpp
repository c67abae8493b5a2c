#pragma once

// A ring in ordinary memory, 8-byte aligned like a mapping, for the tests of the ring itself.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "rtps/transport/shm/ring_buffer.hpp"

namespace zorvane::rtps::transport::shm::ring_testing {

class HeapRing {
 public:
  explicit HeapRing(std::uint32_t capacity)
      : words_((kRingHeaderSize + capacity + 7) / 8, 0), view_(init_ring(bytes(), capacity, 1)) {}

  std::span<std::uint8_t> bytes() {
    return {reinterpret_cast<std::uint8_t*>(words_.data()), words_.size() * 8};
  }
  const RingView& view() const { return view_; }
  // Puts the write and published positions at `position`, as a long-lived ring has them.
  void move_positions_to(std::uint64_t position) {
    std::memcpy(bytes().data() + 16, &position, 8);
    std::memcpy(bytes().data() + 24, &position, 8);
  }
  std::uint64_t published() const {
    std::uint64_t value;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(words_.data()) + 24, 8);
    return value;
  }
  // The 32-bit field at `offset` of the data area.
  std::uint32_t data_word(std::size_t offset) const {
    std::uint32_t value;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(words_.data()) + 48 + offset, 4);
    return value;
  }

 private:
  std::vector<std::uint64_t> words_;
  RingView view_;
};

}  // namespace zorvane::rtps::transport::shm::ring_testing
