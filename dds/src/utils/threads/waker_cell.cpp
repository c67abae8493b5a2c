/*
 * Publishes one event through an atomic state and keeps one replaceable hook under a separate
 * mutex; a wake reaches the event first, then the hook.
 */
#include "utils/threads/waker_cell.hpp"

#include <utility>

namespace zorvane::utils::threads {

bool WakerCell::set(std::shared_ptr<WakeupEvent> waker) {
  if (!waker) return false;
  int expected = kEmpty;
  // Only one caller can move kEmpty to kFilling, so the plain write to `waker_` has a single
  // writer.
  if (!state_.compare_exchange_strong(expected, kFilling, std::memory_order_acquire)) {
    return false;
  }
  waker_ = std::move(waker);
  state_.store(kFilled, std::memory_order_release);
  return true;
}

std::shared_ptr<WakeupEvent> WakerCell::get() const {
  if (state_.load(std::memory_order_acquire) != kFilled) return nullptr;
  return waker_;
}

std::error_code WakerCell::wake() const {
  std::error_code signalled;
  if (state_.load(std::memory_order_acquire) == kFilled) signalled = waker_->signal();
  std::lock_guard lock(hook_mutex_);
  if (hook_) hook_();
  return signalled;
}

std::uint64_t WakerCell::set_hook(std::function<void()> hook) {
  std::lock_guard lock(hook_mutex_);
  hook_ = std::move(hook);
  return ++hook_id_;
}

void WakerCell::clear_hook(std::uint64_t id) {
  // Declared before the lock, so what the hook captured is destroyed after the mutex is released.
  std::function<void()> dropped;
  std::lock_guard lock(hook_mutex_);
  if (id != hook_id_) return;
  dropped = std::move(hook_);
  hook_ = nullptr;
}

}  // namespace zorvane::utils::threads
