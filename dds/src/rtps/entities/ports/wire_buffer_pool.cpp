/*
 * Keeps spare byte buffers on a mutex-guarded stack that take pops and give_back pushes.
 */
#include "rtps/entities/ports/wire_buffer_pool.hpp"

#include <utility>

namespace zorvane::rtps::entities::ports {

std::vector<std::uint8_t> WireBufferPool::take() {
  std::lock_guard lock(mutex_);
  if (buffers_.empty()) return {};
  // Neither side clears the buffer, so it may still hold an earlier message's bytes.
  std::vector<std::uint8_t> buffer = std::move(buffers_.back());
  buffers_.pop_back();
  return buffer;
}

void WireBufferPool::give_back(std::vector<std::uint8_t> buffer) {
  std::lock_guard lock(mutex_);
  // A surplus buffer dies with the parameter, after the lock is released.
  if (buffers_.size() >= max_buffers_) return;
  buffers_.push_back(std::move(buffer));
}

std::size_t WireBufferPool::size() const {
  std::lock_guard lock(mutex_);
  return buffers_.size();
}

}  // namespace zorvane::rtps::entities::ports
