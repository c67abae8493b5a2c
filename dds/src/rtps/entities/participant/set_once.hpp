#pragma once

#include <atomic>
#include <memory>
#include <utility>

namespace zorvane::rtps::entities::participant {

// A slot that takes one shared value for good: the first `set` wins and later values are
// dropped. Read without locks from any thread.
template <class T>
class SetOnce {
 public:
  // True when `value` was stored; false (and `value` released) when the slot was set already.
  bool set(std::shared_ptr<T> value) {
    std::shared_ptr<T> empty;
    return slot_.compare_exchange_strong(empty, std::move(value));
  }
  // The stored value; null while unset.
  std::shared_ptr<T> get() const { return slot_.load(); }

 private:
  std::atomic<std::shared_ptr<T>> slot_;
};

}  // namespace zorvane::rtps::entities::participant
