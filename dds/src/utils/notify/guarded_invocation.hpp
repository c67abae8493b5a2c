#pragma once

// The one door through which internal threads call application callbacks. It marks the thread
// as inside a listener for the call, so that operations that must not run from a listener can
// refuse, and it contains whatever the callback throws, so the internal thread goes on.

#include <exception>
#include <string_view>
#include <utility>

namespace zorvane::utils::notify {

// True only while the calling thread is inside a guarded call (nested or not).
bool in_listener();

namespace guarded_detail {

// Sets the in-listener flag for its lifetime and restores the previous value afterwards, so
// nested calls leave it true and the outermost one false.
class InListenerScope {
 public:
  InListenerScope();
  ~InListenerScope();
  InListenerScope(const InListenerScope&) = delete;
  InListenerScope& operator=(const InListenerScope&) = delete;

 private:
  bool previous_;
};

// Logs the contained failure at error level (nothing when logging is off). Never throws.
void report_contained_failure(std::string_view context, const std::exception_ptr& payload) noexcept;

}  // namespace guarded_detail

// Runs `call` with the in-listener flag set. A failure escaping it is logged with `context`
// (the caller's name, "stateful_reader" say) and swallowed: the caller carries on as if the
// call had returned. Never throws.
template <class Call>
void call_listener_guarded(std::string_view context, Call&& call) noexcept {
  guarded_detail::InListenerScope scope;
  try {
    std::forward<Call>(call)();
  } catch (...) {
    guarded_detail::report_contained_failure(context, std::current_exception());
  }
}

}  // namespace zorvane::utils::notify
