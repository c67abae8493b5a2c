#include "infrastructure/wait_set.hpp"

#include <chrono>
#include <optional>

#include "common/clock.hpp"

namespace zorvane::infrastructure {

namespace {

std::atomic<WaitSetId> g_next_waitset_id{0};

// The time-out as a span; nothing for the infinite duration.
std::optional<std::chrono::nanoseconds> timeout_span(const Duration& timeout) {
  if (timeout.is_infinite()) return std::nullopt;
  const NormalisedDuration n = timeout.normalised();
  if (n.sec < 0) return std::chrono::nanoseconds(n.nanosec);
  // At most 2^31 + 3 seconds: far inside the 64-bit nanosecond range.
  return std::chrono::nanoseconds(n.sec * 1'000'000'000 + n.nanosec);
}

// Keeps the count of waits in progress, which attach reads to decide whether a newly attached
// condition must be checked at once.
class ActiveWait {
 public:
  explicit ActiveWait(std::atomic<std::uint64_t>& count) : count_(count) { count_.fetch_add(1); }
  ~ActiveWait() { count_.fetch_sub(1); }
  ActiveWait(const ActiveWait&) = delete;
  ActiveWait& operator=(const ActiveWait&) = delete;

 private:
  std::atomic<std::uint64_t>& count_;
};

}  // namespace

WaitSet::WaitSet() : notify_(std::make_shared<NotifyState>()), id_(g_next_waitset_id.fetch_add(1)) {
  callback_ = std::make_shared<const std::function<void()>>([notify = notify_] {
    std::uint64_t waiters;
    {
      std::lock_guard lock(notify->mutex);
      waiters = notify->waiters;
      ++notify->generation;
    }
    if (waiters != 0) notify->condvar.notify_all();
  });
}

WaitSet::~WaitSet() {
  std::lock_guard lock(conditions_mutex_);
  for (auto& [identity, condition] : conditions_) condition->set_waitset_callback(id_, nullptr);
}

DdsResult<void> WaitSet::attach_condition(std::shared_ptr<Condition> condition) {
  bool wake = false;
  {
    std::lock_guard lock(conditions_mutex_);
    const std::uintptr_t identity = condition->identity();
    if (conditions_.contains(identity)) return {};
    if (active_waits_.load() != 0) {
      const DdsResult<bool> triggered = condition->get_trigger_value();
      wake = triggered.has_value() && *triggered;
    }
    condition->set_waitset_callback(id_, callback_);
    conditions_.emplace(identity, std::move(condition));
  }
  // A waiter blocked before this condition was attached would otherwise miss it.
  if (wake) (*callback_)();
  return {};
}

DdsResult<void> WaitSet::attach_condition(StatusCondition condition) {
  return attach_condition(std::make_shared<StatusCondition>(std::move(condition)));
}

DdsResult<void> WaitSet::detach_condition(const Condition& condition) {
  std::shared_ptr<Condition> removed;
  std::lock_guard lock(conditions_mutex_);
  auto it = conditions_.find(condition.identity());
  if (it == conditions_.end()) return fail(DdsError::Kind::PreconditionNotMet);
  removed = std::move(it->second);
  conditions_.erase(it);
  removed->set_waitset_callback(id_, nullptr);
  return {};
}

ConditionSeq WaitSet::get_conditions() const {
  std::lock_guard lock(conditions_mutex_);
  ConditionSeq all;
  all.reserve(conditions_.size());
  for (const auto& [identity, condition] : conditions_) all.push_back(condition);
  return all;
}

ConditionSeq WaitSet::triggered_conditions() const {
  std::lock_guard lock(conditions_mutex_);
  ConditionSeq triggered;
  for (const auto& [identity, condition] : conditions_) {
    const DdsResult<bool> value = condition->get_trigger_value();
    if (value.has_value() && *value) triggered.push_back(condition);
  }
  return triggered;
}

std::uint64_t WaitSet::current_generation() const {
  std::lock_guard lock(notify_->mutex);
  return notify_->generation;
}

DdsResult<ConditionSeq> WaitSet::wait(const Duration& timeout) {
  const ActiveWait active(active_waits_);
  // The generation is taken before the first look, so a wake-up between the look and the
  // sleep is not lost.
  std::uint64_t snapshot = current_generation();
  ConditionSeq triggered = triggered_conditions();
  if (!triggered.empty()) return triggered;

  const common::Clock& clock = common::clock();
  std::optional<std::chrono::nanoseconds> deadline;
  if (auto span = timeout_span(timeout)) deadline = clock.monotonic() + *span;

  while (true) {
    {
      std::unique_lock lock(notify_->mutex);
      while (notify_->generation == snapshot) {
        if (!deadline) {
          ++notify_->waiters;
          notify_->condvar.wait(lock);
          --notify_->waiters;
          continue;
        }
        const std::chrono::nanoseconds now = clock.monotonic();
        if (now >= *deadline) return fail(DdsError::Kind::Timeout);
        ++notify_->waiters;
        notify_->condvar.wait_for(lock, *deadline - now);
        --notify_->waiters;
      }
      snapshot = notify_->generation;
    }
    triggered = triggered_conditions();
    if (!triggered.empty()) return triggered;
    // Woken for a condition that is no longer triggered: wait out the rest of the time-out.
    if (deadline && clock.monotonic() >= *deadline) return fail(DdsError::Kind::Timeout);
  }
}

}  // namespace zorvane::infrastructure
