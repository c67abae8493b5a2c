#include "rtps/logic/armed_timers.hpp"

#include <limits>

namespace zorvane::rtps::logic {

namespace {

std::chrono::nanoseconds saturating_sum(std::chrono::nanoseconds a, std::chrono::nanoseconds b) {
  constexpr auto kMax = std::chrono::nanoseconds::max();
  if (b > std::chrono::nanoseconds::zero() && a > kMax - b) return kMax;
  return a + b;
}

}  // namespace

bool ArmedTimers::arm(const utils::timer::TimerKey& key, std::chrono::nanoseconds now,
                      std::chrono::nanoseconds delay) {
  const auto stale_at = saturating_sum(saturating_sum(now, delay), kStaleAfter);
  std::lock_guard lock(mutex_);
  auto [it, added] = armed_.try_emplace(key, stale_at);
  if (added) {
    if (armed_.size() > kPruneAbove) {
      std::erase_if(armed_, [&](const auto& item) { return item.second < now; });
    }
    return true;
  }
  if (now <= it->second) return false;
  it->second = stale_at;
  return true;
}

void ArmedTimers::fired(const utils::timer::TimerKey& key) {
  std::lock_guard lock(mutex_);
  armed_.erase(key);
}

}  // namespace zorvane::rtps::logic
