/*
 * Keeps at most one callback per wait-set: a second set for the same id replaces the entry or,
 * when empty, erases it, and the counter lets notify skip the lock while none is installed.
 */
#include "infrastructure/waitset_callback_slot.hpp"

#include <algorithm>

namespace zorvane::infrastructure {

void WaitSetCallbackSlot::set(WaitSetId waitset, WaitSetCallback callback) {
  // Declared before the lock guard, so it is destroyed after the guard has unlocked the mutex.
  WaitSetCallback released;
  std::lock_guard lock(mutex_);
  auto it = std::find_if(callbacks_.begin(), callbacks_.end(),
                         [waitset](const auto& entry) { return entry.first == waitset; });
  if (it != callbacks_.end()) {
    released = std::move(it->second);
    if (callback) {
      it->second = std::move(callback);
    } else {
      callbacks_.erase(it);
    }
  } else if (callback) {
    callbacks_.emplace_back(waitset, std::move(callback));
  }
  count_.store(callbacks_.size());
}

void WaitSetCallbackSlot::notify() const {
  // Most conditions are never attached: their status changes cost no lock.
  if (count_.load() == 0) return;
  std::lock_guard lock(mutex_);
  for (const auto& [waitset, callback] : callbacks_) (*callback)();
}

std::size_t WaitSetCallbackSlot::size() const {
  std::lock_guard lock(mutex_);
  return callbacks_.size();
}

}  // namespace zorvane::infrastructure
