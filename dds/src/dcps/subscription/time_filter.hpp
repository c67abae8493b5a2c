#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "common/mutexed.hpp"
#include "rtps/entities/history/cache_change.hpp"
#include "types/instance_handle.hpp"
#include "types/rtps_time.hpp"

namespace zorvane::dcps::subscription {

// The time-based filter's state of one instance. Idle: nothing pending, not scheduled.
// Scheduled: a delivery timer is armed, with or without a pending change (a dispose drops the
// pending one and leaves the timer to find nothing).
struct TimeFilterEntry {
  // When the instance's last sample was let through or delivered.
  types::RtpsTime last_accepted;
  // The newest sample held back, waiting for the delivery timer.
  rtps::entities::history::SharedCacheChange pending_change;
  // A delivery timer is armed and has not fired yet.
  bool delivery_scheduled = false;
};

// What the filter says of one sample.
struct TimeFilterVerdict {
  enum class Kind : std::uint8_t {
    // It goes on.
    Accept,
    // A delivery is scheduled already: it replaced the pending sample and is held back.
    Withheld,
    // It is the pending sample now; a delivery timer must be armed for `delay`.
    Deferred,
  };
  Kind kind = Kind::Accept;
  std::chrono::nanoseconds delay{0};

  friend bool operator==(const TimeFilterVerdict&, const TimeFilterVerdict&) = default;
};

// The reader history's time-based filter entries, one per instance that has had a sample
// judged. Thread-safe: one lock of its own, taken after the history's and held only inside
// each operation, which never calls out.
class TimeFilterTable {
 public:
  // Judges an alive sample of `change`'s instance arriving at `now`: the first of an instance
  // is accepted and starts its entry; one at least `separation_ns` after the last one let
  // through is accepted; an earlier one is held back.
  TimeFilterVerdict check(const rtps::entities::history::SharedCacheChange& change,
                          std::uint64_t separation_ns, const types::RtpsTime& now);
  // Releases the instance's pending sample; the timer, when armed, still fires.
  void drop_pending(const types::InstanceHandle& instance);
  // The timer fired: answers the pending sample (null when none) and makes the entry idle,
  // counting the sample as let through at `now`.
  rtps::entities::history::SharedCacheChange take_pending(const types::InstanceHandle& instance,
                                                          const types::RtpsTime& now);
  // A delivery that could not be armed: the entry is idle again and its pending sample
  // released, as if that sample had been let through at `now`.
  void unschedule(const types::InstanceHandle& instance, const types::RtpsTime& now);
  // The instance is gone: so is its entry, with its pending sample.
  void remove(const types::InstanceHandle& instance);
  // A copy of the instance's entry, none when it has none.
  std::optional<TimeFilterEntry> entry(const types::InstanceHandle& instance) const;

 private:
  mutable common::Mutexed<std::unordered_map<types::InstanceHandle, TimeFilterEntry>> entries_;
};

}  // namespace zorvane::dcps::subscription
