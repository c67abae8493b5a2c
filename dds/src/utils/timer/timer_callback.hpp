#pragma once

#include <functional>
#include <memory>
#include <utility>

namespace zorvane::utils::timer {

// What a timer runs: a shared, thread-safe callable. The timer thread calls it by reference,
// possibly many times, and drops its reference when the timer is removed, when a request that
// carries it is discarded, or when the timer service ends.
using TimerCallback = std::shared_ptr<const std::function<void()>>;

template <class F>
TimerCallback make_timer_callback(F&& f) {
  return std::make_shared<const std::function<void()>>(std::forward<F>(f));
}

}  // namespace zorvane::utils::timer
