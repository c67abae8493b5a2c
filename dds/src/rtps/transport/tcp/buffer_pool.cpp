/*
 * Recycles byte vectors so that their capacity is reused from one buffer to the next. `acquire`
 * takes a vector off the idle list and lends it with a reference that keeps the pool alive. It
 * comes back from the buffer's destructor or, once shared, from the deleter of the shared bytes; a
 * null `pool_` marks a buffer with nothing to return.
 */
#include "rtps/transport/tcp/buffer_pool.hpp"

#include <limits>

namespace zorvane::rtps::transport::tcp {

PooledBuffer& PooledBuffer::operator=(PooledBuffer&& other) noexcept {
  if (this != &other) {
    give_back();
    bytes_ = std::move(other.bytes_);
    pool_ = std::move(other.pool_);
  }
  return *this;
}

PooledBuffer::~PooledBuffer() { give_back(); }

void PooledBuffer::give_back() {
  // Clearing `pool_` first makes a second call do nothing.
  if (pool_) std::exchange(pool_, nullptr)->give_back(std::move(bytes_));
}

serialize::SharedBytes PooledBuffer::into_shared() && {
  auto pool = std::exchange(pool_, nullptr);
  auto* held = new std::vector<std::uint8_t>(std::move(bytes_));
  // The deleter holds the pool and returns the storage before deleting the emptied vector. The
  // cast is valid because the vector was created non-const.
  std::shared_ptr<const std::vector<std::uint8_t>> owner(
      held, [pool = std::move(pool)](const std::vector<std::uint8_t>* bytes) {
        auto* owned = const_cast<std::vector<std::uint8_t>*>(bytes);
        if (pool) pool->give_back(std::move(*owned));
        delete owned;
      });
  return serialize::SharedBytes(std::move(owner));
}

std::shared_ptr<TcpBufferPool> TcpBufferPool::create() {
  return std::shared_ptr<TcpBufferPool>(new TcpBufferPool());
}

PooledBuffer TcpBufferPool::acquire(std::size_t length) {
  std::vector<std::uint8_t> bytes;
  {
    std::lock_guard lock(mutex_);
    std::size_t best = idle_.size();
    std::size_t best_capacity = std::numeric_limits<std::size_t>::max();
    for (std::size_t i = 0; i < idle_.size(); ++i) {
      const std::size_t capacity = idle_[i].capacity();
      if (capacity >= length && capacity < best_capacity) {
        best = i;
        best_capacity = capacity;
      }
    }
    // Idle capacities 64, 256, 128 serve length 100 with the 128 one; for length 300 none fits,
    // and the last is grown.
    if (best == idle_.size() && !idle_.empty()) best = idle_.size() - 1;
    if (best < idle_.size()) {
      bytes = std::move(idle_[best]);
      // Filling the gap from the back avoids shifting, but changes the list order.
      if (best != idle_.size() - 1) idle_[best] = std::move(idle_.back());
      idle_.pop_back();
    }
  }
  // Clearing first makes `resize` zero every byte, so no old content shows.
  bytes.clear();
  bytes.resize(length, 0);
  return PooledBuffer(std::move(bytes), shared_from_this());
}

void TcpBufferPool::give_back(std::vector<std::uint8_t> bytes) {
  std::lock_guard lock(mutex_);
  if (idle_.size() >= kMaxIdle) return;
  bytes.clear();
  idle_.push_back(std::move(bytes));
}

std::vector<std::size_t> TcpBufferPool::idle_capacities() {
  std::lock_guard lock(mutex_);
  std::vector<std::size_t> capacities;
  for (const auto& bytes : idle_) capacities.push_back(bytes.capacity());
  return capacities;
}

}  // namespace zorvane::rtps::transport::tcp
