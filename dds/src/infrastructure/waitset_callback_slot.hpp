#pragma once

#include <atomic>
#include <cstddef>
#include <mutex>
#include <utility>
#include <vector>

#include "infrastructure/condition.hpp"

namespace zorvane::infrastructure {

// The wake-up callbacks of one condition, one per wait-set that attached it. A condition's
// copies share one slot, and its address is the condition's identity.
//
// Lock order: a wait-set's condition table, then this slot, then the wait-set's notification
// state. The callbacks run with the slot locked, so they must not call `set` on it.
class WaitSetCallbackSlot {
 public:
  // Stores `callback` for `waitset`, or removes that wait-set's entry when it is empty. The
  // replaced callback is released after the slot is unlocked.
  void set(WaitSetId waitset, WaitSetCallback callback);

  // Calls every installed callback.
  void notify() const;

  // Number of installed callbacks.
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<WaitSetId, WaitSetCallback>> callbacks_;
  // callbacks_.size(), changed under the lock: a notify that reads zero acts as one that took
  // the lock before the first `set`, without taking it.
  std::atomic<std::size_t> count_{0};
};

}  // namespace zorvane::infrastructure
