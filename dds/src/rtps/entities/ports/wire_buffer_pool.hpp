#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace zorvane::rtps::entities::ports {

// A participant's reusable send buffers, shared by its sending paths so that steady traffic
// allocates no new message buffer. Taking answers the last buffer given back (a new empty one
// when there is none); giving back keeps the buffer, with its capacity, unless the pool already
// holds its maximum, when the buffer is freed: after a burst of concurrent senders the pool
// stays at the maximum instead of keeping every buffer the burst made. The lock is held only
// to take or give back one buffer. Thread-safe.
class WireBufferPool {
 public:
  static constexpr std::size_t kDefaultMaxBuffers = 16;

  explicit WireBufferPool(std::size_t max_buffers = kDefaultMaxBuffers)
      : max_buffers_(max_buffers) {}

  std::vector<std::uint8_t> take();
  void give_back(std::vector<std::uint8_t> buffer);

  // The buffers held now.
  std::size_t size() const;
  std::size_t max_buffers() const { return max_buffers_; }

 private:
  const std::size_t max_buffers_;
  mutable std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> buffers_;
};

}  // namespace zorvane::rtps::entities::ports
