#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

#include "utils/timer/timer_message.hpp"

namespace zorvane::utils::timer {

// The requests callers queue for one timer thread, and the thread's wake-up. Shared by the
// handler (which appends) and the thread (which takes them all at once); its lock is held only
// to append or to move the list out, never while a request is applied.
class MessageQueue {
 public:
  // Appends the message and wakes the waiting thread.
  void push(TimerMessage message);

  // Moves every queued message out, oldest first.
  std::vector<TimerMessage> take_all();

  // Drops every queued message, releasing their callbacks.
  void clear();

  // Returns when a message is queued or `timeout` has passed; with no time-out, only when a
  // message is queued. Returns at once when messages are already waiting.
  void wait(std::optional<std::chrono::nanoseconds> timeout);

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<TimerMessage> messages_;
};

}  // namespace zorvane::utils::timer
