/*
 * Keeps the per-thread listener flag and logs what escapes a callback, for the guarded call
 * template in the header.
 */
#include "utils/notify/guarded_invocation.hpp"

#include "common/log.hpp"
#include "utils/notify/panic_payload.hpp"

namespace zorvane::utils::notify {

namespace {

constexpr std::string_view kTarget = "zorvane::utils::notify";

thread_local bool t_in_listener = false;

}  // namespace

bool in_listener() { return t_in_listener; }

namespace guarded_detail {

// Saving the old value, not just clearing the flag at the end, keeps it true when a nested call
// returns inside an outer listener.
InListenerScope::InListenerScope() : previous_(t_in_listener) { t_in_listener = true; }

InListenerScope::~InListenerScope() { t_in_listener = previous_; }

void report_contained_failure(std::string_view context,
                              const std::exception_ptr& payload) noexcept {
  // Tested first so that no message text is built when error logging is off.
  if (!common::log_enabled(common::Level::Error)) return;
  try {
    ZORVANE_LOG_ERROR(kTarget,
                      "{}: user listener panicked ({}). The panic was contained so the DDS "
                      "thread survives, but that callback did not complete.",
                      context, panic_payload_message(payload));
  } catch (...) {
    // Out of memory while building the text: the failure stays contained, unlogged.
  }
}

}  // namespace guarded_detail

}  // namespace zorvane::utils::notify
