#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "serialize/shared_bytes.hpp"

namespace zorvane::rtps::transport::tcp {

class TcpBufferPool;

// A byte buffer borrowed from a pool; it goes back to the pool when this goes away, or when
// the last slice of the shared bytes it was turned into is released. Move-only.
class PooledBuffer {
 public:
  PooledBuffer(PooledBuffer&&) noexcept = default;
  PooledBuffer& operator=(PooledBuffer&& other) noexcept;
  PooledBuffer(const PooledBuffer&) = delete;
  PooledBuffer& operator=(const PooledBuffer&) = delete;
  ~PooledBuffer();

  std::uint8_t* data() { return bytes_.data(); }
  std::size_t size() const { return bytes_.size(); }
  std::size_t capacity() const { return bytes_.capacity(); }
  std::span<std::uint8_t> span() { return bytes_; }

  // The bytes as a shared buffer, without copying; consumes this buffer.
  serialize::SharedBytes into_shared() &&;

 private:
  friend class TcpBufferPool;
  PooledBuffer(std::vector<std::uint8_t> bytes, std::shared_ptr<TcpBufferPool> pool)
      : bytes_(std::move(bytes)), pool_(std::move(pool)) {}
  void give_back();

  std::vector<std::uint8_t> bytes_;
  std::shared_ptr<TcpBufferPool> pool_;
};

// Idle frame buffers kept for reuse, at most 16; each keeps its capacity. Shared by reference;
// every member is callable from any thread.
class TcpBufferPool : public std::enable_shared_from_this<TcpBufferPool> {
 public:
  static constexpr std::size_t kMaxIdle = 16;

  static std::shared_ptr<TcpBufferPool> create();

  // A buffer of exactly `length` zero bytes: the smallest idle one that is large enough (the
  // frontmost among equals), else the last idle one (grown), else a new one.
  PooledBuffer acquire(std::size_t length);

  // Takes `bytes` back, emptied; freed when 16 are idle already.
  void give_back(std::vector<std::uint8_t> bytes);

  // The capacities of the idle buffers in list order (for tests and diagnostics).
  std::vector<std::size_t> idle_capacities();

 private:
  TcpBufferPool() = default;

  std::mutex mutex_;
  std::vector<std::vector<std::uint8_t>> idle_;
};

}  // namespace zorvane::rtps::transport::tcp
