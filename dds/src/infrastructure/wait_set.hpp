#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "infrastructure/condition.hpp"
#include "infrastructure/error.hpp"
#include "infrastructure/status_condition.hpp"
#include "infrastructure/time.hpp"

namespace zorvane::infrastructure {

using ConditionSeq = std::vector<std::shared_ptr<Condition>>;

// Lets threads block until one of the attached conditions is triggered or a time-out passes.
// Conditions wake it through the callback it installs in them; it then re-reads every trigger
// value itself. Several threads may wait at once; each wake-up wakes all of them. A condition
// may be attached to several wait-sets, each keeps its own callback in it. Thread-safe.
//
// Lock order: the condition table, then a condition's callback slot, then the notification
// state. `wait` never holds the table and the notification state together.
class WaitSet {
 public:
  WaitSet();
  // Removes this wait-set's callback from the conditions still attached.
  ~WaitSet();
  WaitSet(const WaitSet&) = delete;
  WaitSet& operator=(const WaitSet&) = delete;

  // Attaching an attached condition is a successful no-op. A condition attached while a
  // thread waits and already triggered wakes that thread.
  DdsResult<void> attach_condition(std::shared_ptr<Condition> condition);
  DdsResult<void> attach_condition(StatusCondition condition);

  // `PreconditionNotMet` when the condition is not attached here. Other wait-sets the
  // condition is attached to keep waking on it.
  DdsResult<void> detach_condition(const Condition& condition);

  // Blocks until some attached conditions are triggered and answers them (never empty), or
  // answers `Timeout` once `timeout` has passed on the monotonic clock. The infinite duration
  // waits without limit; negative seconds count as zero.
  DdsResult<ConditionSeq> wait(const Duration& timeout);

  // The attached conditions, in no particular order.
  ConditionSeq get_conditions() const;

  // Process-wide number of this wait-set, from 0 upwards; "[WaitSet-<id>]" in log texts.
  WaitSetId id() const { return id_; }

 private:
  struct NotifyState {
    std::mutex mutex;
    std::condition_variable condvar;
    std::uint64_t generation = 0;  // wake-ups so far
    std::uint64_t waiters = 0;     // threads blocked on condvar
  };

  ConditionSeq triggered_conditions() const;
  std::uint64_t current_generation() const;

  mutable std::mutex conditions_mutex_;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Condition>> conditions_;
  std::shared_ptr<NotifyState> notify_;
  std::atomic<std::uint64_t> active_waits_{0};
  WaitSetId id_;
  WaitSetCallback callback_;
};

}  // namespace zorvane::infrastructure
