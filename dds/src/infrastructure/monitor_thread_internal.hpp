#pragma once

// The thread the deadline and liveliness monitors share the shape of: wait until the next
// entry is due (or stop is asked), make one pass, repeat; a failed pass is logged and the loop
// goes on after a pause, so a failure that repeats does not spin.

#include <chrono>
#include <memory>
#include <string_view>

#include "utils/threads/internal_thread.hpp"

namespace zorvane::infrastructure::monitor_detail {

// The part of a monitor's shared state that its thread runs. The thread holds it (by
// `std::shared_ptr`), so a thread left to end by itself still finds everything it uses.
class MonitorLoop {
 public:
  virtual ~MonitorLoop() = default;

  // The wait before the next pass (a NextWait over the entries watched).
  virtual std::chrono::nanoseconds choose_wait() = 0;
  // One pass over the entries; reports are made from here, with no monitor lock held.
  virtual void pass() = 0;
};

// Starts the monitor's thread `thread_name`; a failed pass is logged under `log_target` as
// "<thread_name> pass failed: <text>". The process ends (with `fatal_text`) when the thread
// cannot be started. Stopping the returned thread ends the loop; passes under way still finish.
std::unique_ptr<utils::threads::InternalThread> start_monitor_thread(
    std::shared_ptr<MonitorLoop> loop, std::string_view thread_name, std::string_view log_target,
    std::string_view fatal_text);

}  // namespace zorvane::infrastructure::monitor_detail
