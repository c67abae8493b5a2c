#pragma once

#include <chrono>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>

#include "utils/timer/timer_key.hpp"

namespace zorvane::rtps::logic {

// The one-shot timers a logic has armed and not yet seen fire, so that a request for a key
// already armed (which the timer service would ignore) costs no message to the timer thread.
// A mark older than its delay plus `kStaleAfter` is taken as lost (its timer removed with its
// entity) and armed again. Thread-safe.
class ArmedTimers {
 public:
  static constexpr std::chrono::seconds kStaleAfter{1};
  // Kept far above the (reader, writer) pairs of a participant; beyond it stale marks go.
  static constexpr std::size_t kPruneAbove = 4096;

  // Marks `key` armed until `now + delay`: true when the caller must add the timer (no mark,
  // or a stale one), false when it is armed already.
  bool arm(const utils::timer::TimerKey& key, std::chrono::nanoseconds now,
           std::chrono::nanoseconds delay);
  // The timer of `key` fired (or was never added): the next request arms it again.
  void fired(const utils::timer::TimerKey& key);

 private:
  std::mutex mutex_;
  // Key -> the instant after which its mark counts as stale.
  std::unordered_map<utils::timer::TimerKey, std::chrono::nanoseconds> armed_;
  // A copy of the entry touched last: a writer's HEARTBEATs ask again and again for the same
  // key, which then costs a compare instead of a keyed hash.
  std::optional<std::pair<utils::timer::TimerKey, std::chrono::nanoseconds>> last_;
};

}  // namespace zorvane::rtps::logic
