#pragma once

#include <chrono>
#include <memory>
#include <system_error>

#include <tl/expected.hpp>

namespace zorvane::utils::threads {

// A cross-thread wake-up for a thread that waits in a readiness poll: any thread signals it,
// the waiting thread sees its descriptor readable (alone, `wait`, or among sockets in its own
// poll) and drains it. Signals before a drain collapse into one. Owns an eventfd, closed with
// the object. Every member is callable from any thread.
class WakeupEvent {
 public:
  // A new event; the system's error when no eventfd can be made.
  static tl::expected<std::shared_ptr<WakeupEvent>, std::error_code> create();

  ~WakeupEvent();
  WakeupEvent(const WakeupEvent&) = delete;
  WakeupEvent& operator=(const WakeupEvent&) = delete;

  // Makes the descriptor readable until the next drain; the system's error when it cannot.
  std::error_code signal();
  // Clears the signals so far; nothing when there is none.
  void drain();
  // Waits until the event is signalled or `timeout` passed, and drains it: true when it was
  // signalled, false on a time-out or an interrupted wait; the system's error when the poll
  // fails otherwise.
  tl::expected<bool, std::error_code> wait(std::chrono::milliseconds timeout);

  // For a poll over several sources: readable while signalled.
  int fd() const { return fd_; }

 private:
  explicit WakeupEvent(int fd) : fd_(fd) {}

  const int fd_;
};

}  // namespace zorvane::utils::threads
