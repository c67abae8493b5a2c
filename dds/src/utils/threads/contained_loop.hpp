#pragma once

// Contain-and-log for internal threads: a failure escaping one pass of a thread's loop is
// logged and the loop goes on, so one bad pass never ends the thread.

#include <chrono>
#include <exception>
#include <functional>
#include <string_view>

#include "utils/threads/internal_thread.hpp"

namespace zorvane::utils::threads {

// Logs "<text>: <payload text>" at error level under `target` (nothing when logging is off).
// Never throws.
void log_contained_failure(std::string_view target, std::string_view text,
                           const std::exception_ptr& payload) noexcept;

enum class PassResult { kGoOn, kDone };

// How a loop treats a failed pass: it is logged as "<text>: <payload text>" under
// `log_target`, and the next pass comes after `pause` (at once for zero), so a failure that
// repeats does not spin.
struct PassFailure {
  std::string_view log_target;
  std::string_view text;
  std::chrono::nanoseconds pause{};
};

// Runs `pass` until it answers kDone. A failure escaping a pass is logged as `failure` says
// and the loop goes on; a stop requested during the pause after it ends the loop.
void run_passes(const StopToken& stop, const PassFailure& failure,
                const std::function<PassResult()>& pass) noexcept;

}  // namespace zorvane::utils::threads
