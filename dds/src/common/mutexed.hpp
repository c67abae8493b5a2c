#pragma once

#include <mutex>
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
    Guard(std::mutex& m, T& v) : lock_(m), value_(&v) {}
    std::unique_lock<std::mutex> lock_;
    T* value_;
  };

  template <class... Args>
  explicit Mutexed(Args&&... args) : value_(std::forward<Args>(args)...) {}
  Mutexed(const Mutexed&) = delete;
  Mutexed& operator=(const Mutexed&) = delete;

  Guard lock() { return Guard(mutex_, value_); }

 private:
  std::mutex mutex_;
  T value_;
};

}  // namespace zorvane::common
