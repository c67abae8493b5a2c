#pragma once

#include <mutex>
#include <optional>
#include <utility>

namespace zorvane::common {

// A value that is only reached with its mutex held: `lock()` answers a guard through which
// the value is read and changed, and which releases the mutex when it goes away.
template <class T>
class Mutexed {
 public:
  class Guard {
   public:
    T& operator*() const { return *value_; }
    T* operator->() const { return value_; }
    // Releases the mutex early; the guard must not be used afterwards.
    void unlock() { lock_.unlock(); }

   private:
    friend class Mutexed;
    Guard(std::unique_lock<std::mutex> lock, T& v) : lock_(std::move(lock)), value_(&v) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  template <class... Args>
  explicit Mutexed(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Mutexed(const Mutexed&) = delete;
  Mutexed& operator=(const Mutexed&) = delete;

  Guard lock() { return Guard(std::unique_lock(mutex_), value_); }
  // The guard when the mutex is free at once, else nothing. Not for a thread that already
  // holds it.
  std::optional<Guard> try_lock() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock) return std::nullopt;
    return Guard(std::move(lock), value_);
  }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace zorvane::common
