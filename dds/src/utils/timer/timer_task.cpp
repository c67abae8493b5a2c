#include <cmath>
#include <exception>
#include <limits>
#include <string>
#include <type_traits>

#include "common/clock.hpp"
#include "utils/threads/contained_loop.hpp"
#include "utils/timer/timer_task_internal.hpp"

namespace zorvane::utils::timer {

namespace {

using std::chrono::nanoseconds;

constexpr std::string_view kTarget = "zorvane::utils::timer::timer_task";
constexpr std::string_view kThreadName = "timer task thread";

nanoseconds now() { return common::clock().monotonic(); }

// Instants near the end of the clock's range stay there rather than wrapping.
nanoseconds saturating_add(nanoseconds a, nanoseconds b) {
  if (b > nanoseconds::zero() && a > nanoseconds::max() - b) return nanoseconds::max();
  return a + b;
}

TimerPeriod non_negative(TimerPeriod p) { return std::max(p, TimerPeriod::zero()); }

// period x count as a span: formed in double-precision seconds and rounded to the nearest
// nanosecond, saturated where it would leave the clock's range.
nanoseconds scaled(TimerPeriod period, std::uint64_t count) {
  const auto sec = period.count() / 1'000'000'000;
  const auto nsec = period.count() % 1'000'000'000;
  const double seconds =
      (static_cast<double>(sec) + static_cast<double>(nsec) / 1e9) * static_cast<double>(count);
  const double ns = seconds * 1e9;
  if (!(ns < static_cast<double>(std::numeric_limits<nanoseconds::rep>::max())))
    return nanoseconds::max();
  return nanoseconds(std::llround(ns));
}

}  // namespace

void TimerTask::run(MessageQueue& queue, const threads::StopToken& stop) {
  using threads::PassResult;
  running_ = true;
  threads::run_passes(stop, {kTarget, "Timer task pass failed"}, [&] {
    // Checked first too: a pass that failed after applying a Shutdown ends the loop.
    if (!running_) return PassResult::kDone;
    queue.wait(time_to_next_deadline());
    // Every pass takes what is queued, woken or not, so no request waits on a lost wake-up.
    apply(queue.take_all());
    fire_due();
    return running_ ? PassResult::kGoOn : PassResult::kDone;
  });
}

std::optional<nanoseconds> TimerTask::time_to_next_deadline() const {
  if (deadlines_.empty()) return std::nullopt;
  const nanoseconds left = deadlines_.begin()->first - now();
  return std::max(left, nanoseconds::zero());
}

void TimerTask::apply(std::vector<TimerMessage> batch) {
  for (TimerMessage& message : batch) {
    std::visit([this](auto& m) { apply_one(m); }, message);
    // The rest of the batch is dropped with `batch`, releasing its callbacks.
    if (!running_) break;
  }
}

void TimerTask::arm(TimerEntry& entry, nanoseconds t) {
  entry.start = t;
  entry.fire_count = 0;
  entry.deadline = saturating_add(t, entry.period);
  deadlines_.emplace(entry.deadline, entry.key);
}

void TimerTask::apply_one(timer_message::Add& m) {
  if (timers_.contains(m.key)) return;
  TimerEntry entry{.key = m.key,
                   .period = non_negative(m.period),
                   .deadline = {},
                   .start = {},
                   .callback = std::move(m.callback),
                   .fire_count = 0,
                   .repeat = m.repeat,
                   .paused = false};
  arm(entry, now());
  timers_.emplace(m.key, std::move(entry));
}

void TimerTask::apply_one(const timer_message::Remove& m) {
  auto it = timers_.find(m.key);
  if (it == timers_.end()) return;
  deadlines_.erase({it->second.deadline, m.key});
  timers_.erase(it);
}

void TimerTask::apply_one(const timer_message::RemoveEntity& m) {
  std::erase_if(timers_, [&](const auto& item) {
    const TimerEntry& entry = item.second;
    if (entry.key.local_entity() != m.entity) return false;
    deadlines_.erase({entry.deadline, entry.key});
    return true;
  });
}

void TimerTask::apply_one(const timer_message::Pause& m) {
  auto it = timers_.find(m.key);
  if (it == timers_.end()) return;
  deadlines_.erase({it->second.deadline, m.key});
  it->second.paused = true;
}

void TimerTask::apply_one(const timer_message::Resume& m) {
  auto it = timers_.find(m.key);
  if (it == timers_.end() || !it->second.paused) return;
  it->second.paused = false;
  arm(it->second, now());
}

void TimerTask::apply_one(const timer_message::Reschedule& m) {
  auto it = timers_.find(m.key);
  if (it == timers_.end()) return;
  TimerEntry& entry = it->second;
  entry.period = non_negative(m.period);
  if (entry.paused) return;
  deadlines_.erase({entry.deadline, m.key});
  arm(entry, now());
}

void TimerTask::apply_one(const timer_message::Shutdown&) { running_ = false; }

void TimerTask::fire_due() {
  const nanoseconds limit = now();
  while (!deadlines_.empty() && deadlines_.begin()->first <= limit) {
    const TimerKey key = deadlines_.begin()->second;
    deadlines_.erase(deadlines_.begin());
    auto it = timers_.find(key);
    if (it == timers_.end()) continue;
    fire(it->second);
    if (!it->second.repeat) timers_.erase(it);
  }
}

void TimerTask::fire(TimerEntry& entry) {
  // A failing callback counts as a firing: the timer keeps its rhythm and the others go on.
  try {
    if (entry.callback && *entry.callback) (*entry.callback)();
  } catch (...) {
    threads::log_contained_failure(kTarget, "Timer callback failed", std::current_exception());
  }
  ++entry.fire_count;
  if (!entry.repeat) return;
  nanoseconds next = saturating_add(entry.start, scaled(entry.period, entry.fire_count + 1));
  // Behind schedule: due just after now, so it fires once in each following pass until it
  // has caught up, never twice in one pass.
  const nanoseconds t = now();
  if (next <= t) next = t + nanoseconds(1);
  entry.deadline = next;
  deadlines_.emplace(next, entry.key);
}

std::unique_ptr<threads::InternalThread> start_timer_thread(std::shared_ptr<TimerTask> task,
                                                            std::shared_ptr<MessageQueue> queue,
                                                            const types::GuidPrefix& prefix) {
  auto body = [task = std::move(task), queue](const threads::StopToken& stop) {
    task->run(*queue, stop);
  };
  auto wake = [queue] {
    queue->clear();
    queue->push(timer_message::Shutdown{});
  };
  return std::make_unique<threads::InternalThread>(
      threads::ThreadAttributes{.name = std::string(kThreadName),
                                .log_target = std::string(kTarget),
                                .start_failure = "Failed to create timer task thread",
                                .monitor_prefix = prefix,
                                .wake = std::move(wake)},
      std::move(body));
}

}  // namespace zorvane::utils::timer
