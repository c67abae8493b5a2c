/*
 * Keeps one deadline per timer key, so a repeated request is turned down while its mark still
 * holds. `arm` tries the copy in `last_` first and goes to the map only on a miss; `fired` clears
 * both.
 */
#include "rtps/logic/armed_timers.hpp"

#include <limits>

namespace zorvane::rtps::logic {

namespace {

std::chrono::nanoseconds saturating_sum(std::chrono::nanoseconds a, std::chrono::nanoseconds b) {
  constexpr auto kMax = std::chrono::nanoseconds::max();
  // Tested by subtraction because `a + b` itself would overflow, as with a huge delay.
  if (b > std::chrono::nanoseconds::zero() && a > kMax - b) return kMax;
  return a + b;
}

}  // namespace

bool ArmedTimers::arm(const utils::timer::TimerKey& key, std::chrono::nanoseconds now,
                      std::chrono::nanoseconds delay) {
  const auto stale_at = saturating_sum(saturating_sum(now, delay), kStaleAfter);
  std::lock_guard lock(mutex_);
  if (last_ && last_->first == key && now <= last_->second) return false;
  auto [it, added] = armed_.try_emplace(key, stale_at);
  if (added) {
    if (armed_.size() > kPruneAbove) {
      std::erase_if(armed_, [&](const auto& item) { return item.second < now; });
    }
    last_.emplace(key, stale_at);
    return true;
  }
  last_.emplace(key, it->second);
  if (now <= it->second) return false;
  it->second = stale_at;
  last_->second = stale_at;
  return true;
}

void ArmedTimers::fired(const utils::timer::TimerKey& key) {
  std::lock_guard lock(mutex_);
  // Left in place, the copy would go on refusing the key until its instant passed.
  if (last_ && last_->first == key) last_.reset();
  armed_.erase(key);
}

}  // namespace zorvane::rtps::logic
