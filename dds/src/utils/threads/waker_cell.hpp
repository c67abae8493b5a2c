#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <system_error>

#include "utils/threads/wakeup_event.hpp"

namespace zorvane::utils::threads {

// Where a thread that waits in a readiness poll publishes its wake-up event, so that whoever
// ends the thread (the shutdown) can wake the poll. Shared by the thread and its owner. Filled
// once: the first `set` wins and later ones are refused. A thread that waits in a blocking
// receive instead adds a hook that interrupts it. Reads of the event take no lock; every member
// is callable from any thread.
class WakerCell {
 public:
  // Stores `waker` when the cell is still empty and `waker` is not null; true when stored.
  bool set(std::shared_ptr<WakeupEvent> waker);
  // The stored waker; null while the cell is empty.
  std::shared_ptr<WakeupEvent> get() const;
  // Signals the stored waker (nothing while the cell is empty), then runs the hook, if any. The
  // system's error when the signal fails.
  std::error_code wake() const;

  // Runs `hook` on every later `wake` until `clear_hook` with the answered number; a later
  // `set_hook` replaces it.
  std::uint64_t set_hook(std::function<void()> hook);
  // Removes the hook numbered `id`, if it is still the one set. Once this returns, the hook
  // is not running and will not run again.
  void clear_hook(std::uint64_t id);

 private:
  enum State : int { kEmpty, kFilling, kFilled };

  std::atomic<int> state_{kEmpty};
  // Written once, before `state_` becomes kFilled, and only read after that.
  std::shared_ptr<WakeupEvent> waker_;
  // Held while the hook runs, so that clearing it waits for a wake in progress.
  mutable std::mutex hook_mutex_;
  std::function<void()> hook_;
  std::uint64_t hook_id_ = 0;
};

}  // namespace zorvane::utils::threads
