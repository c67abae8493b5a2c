#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "types/entity_id.hpp"
#include "types/guid.hpp"
#include "types/guid_prefix.hpp"

namespace zorvane::utils::timer::test_support {

inline types::EntityId entity(std::uint8_t n) { return types::EntityId{{0, 0, n}, {0x02}}; }

inline types::Guid guid(std::uint8_t prefix_byte, std::uint8_t n) {
  types::Guid g;
  g.prefix[0] = prefix_byte;
  g.entity_id = entity(n);
  return g;
}

// A prefix no other test of this process uses, so that handlers of tests never meet.
inline types::GuidPrefix fresh_prefix() {
  static std::uint32_t next = 0;
  types::GuidPrefix p{};
  p[0] = 0x7e;
  const std::uint32_t n = ++next;
  for (int i = 0; i < 4; ++i) p[8 + i] = static_cast<std::uint8_t>(n >> (8 * i));
  return p;
}

// Polls `done` until it holds or `limit` passes; answers whether it held.
inline bool eventually(const std::function<bool()>& done,
                       std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// Records when a callback ran, from any thread.
class Firings {
 public:
  void record() {
    std::lock_guard lock(mutex_);
    times_.push_back(std::chrono::steady_clock::now());
    changed_.notify_all();
  }
  std::size_t count() {
    std::lock_guard lock(mutex_);
    return times_.size();
  }
  std::vector<std::chrono::steady_clock::time_point> times() {
    std::lock_guard lock(mutex_);
    return times_;
  }
  bool wait_for_count(std::size_t n, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, limit, [&] { return times_.size() >= n; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::chrono::steady_clock::time_point> times_;
};

}  // namespace zorvane::utils::timer::test_support
