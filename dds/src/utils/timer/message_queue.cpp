#include <utility>

#include "utils/timer/message_queue_internal.hpp"

namespace zorvane::utils::timer {

namespace {

// Far enough for any timer, near enough that the condition variable's deadline (now plus the
// wait) stays inside its clock's range.
constexpr std::chrono::nanoseconds kLongestWait = std::chrono::hours(24 * 365 * 100);

}  // namespace

void MessageQueue::push(TimerMessage message) {
  {
    std::lock_guard lock(mutex_);
    messages_.push_back(std::move(message));
  }
  wake_.notify_one();
}

std::vector<TimerMessage> MessageQueue::take_all() {
  std::vector<TimerMessage> taken;
  std::lock_guard lock(mutex_);
  taken.swap(messages_);
  return taken;
}

void MessageQueue::clear() {
  // Callbacks are released outside the lock: a callback's last release may post again.
  std::vector<TimerMessage> dropped = take_all();
}

void MessageQueue::wait(std::optional<std::chrono::nanoseconds> timeout) {
  std::unique_lock lock(mutex_);
  auto queued = [this] { return !messages_.empty(); };
  if (!timeout) {
    wake_.wait(lock, queued);
  } else if (*timeout > std::chrono::nanoseconds::zero()) {
    wake_.wait_for(lock, std::min(*timeout, kLongestWait), queued);
  }
}

}  // namespace zorvane::utils::timer
