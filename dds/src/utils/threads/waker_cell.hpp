#pragma once

#include <atomic>
#include <memory>
#include <system_error>

#include "utils/threads/wakeup_event.hpp"

namespace zorvane::utils::threads {

// Where a thread that waits in a readiness poll publishes its wake-up event, so that whoever
// ends the thread (the shutdown) can wake the poll. Shared by the thread and its owner. Filled
// once: the first `set` wins and later ones are refused. Reads take no lock; every member is
// callable from any thread.
class WakerCell {
 public:
  // Stores `waker` when the cell is still empty and `waker` is not null; true when stored.
  bool set(std::shared_ptr<WakeupEvent> waker);
  // The stored waker; null while the cell is empty.
  std::shared_ptr<WakeupEvent> get() const;
  // Signals the stored waker; nothing to do while the cell is empty. The system's error when
  // the signal fails.
  std::error_code wake() const;

 private:
  enum State : int { kEmpty, kFilling, kFilled };

  std::atomic<int> state_{kEmpty};
  // Written once, before `state_` becomes kFilled, and only read after that.
  std::shared_ptr<WakeupEvent> waker_;
};

}  // namespace zorvane::utils::threads
