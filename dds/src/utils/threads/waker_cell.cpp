#include "utils/threads/waker_cell.hpp"

namespace zorvane::utils::threads {

bool WakerCell::set(std::shared_ptr<WakeupEvent> waker) {
  if (!waker) return false;
  int expected = kEmpty;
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
  if (state_.load(std::memory_order_acquire) != kFilled) return {};
  return waker_->signal();
}

}  // namespace zorvane::utils::threads
