/*
 * Runs a thread's loop pass by pass, catching and logging what a pass throws so that the next one
 * still runs.
 */
#include "utils/threads/contained_loop.hpp"

#include "common/log.hpp"
#include "utils/notify/panic_payload.hpp"

namespace zorvane::utils::threads {

void log_contained_failure(std::string_view target, std::string_view text,
                           const std::exception_ptr& payload) noexcept {
  if (!common::log_enabled(common::Level::Error)) return;
  try {
    ZORVANE_LOG_ERROR(target, "{}: {}", text, notify::panic_payload_message(payload));
  } catch (...) {
    // Out of memory while building the text: the failure stays contained, unlogged.
  }
}

void run_passes(const StopToken& stop, const PassFailure& failure,
                const std::function<PassResult()>& pass) noexcept {
  for (;;) {
    try {
      if (pass() == PassResult::kDone) return;
    } catch (...) {
      log_contained_failure(failure.log_target, failure.text, std::current_exception());
      // The pause doubles as a wait for stop. With a zero pause the token is not consulted at all,
      // so the loop then ends only when a pass returns kDone.
      if (failure.pause > std::chrono::nanoseconds::zero() && stop.wait_for_stop(failure.pause))
        return;
    }
  }
}

}  // namespace zorvane::utils::threads
