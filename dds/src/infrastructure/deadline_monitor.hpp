#pragma once

// Watches the DEADLINE policy of one data writer or data reader: every instance that goes a
// whole period without an update is reported to the entity, on a thread of the monitor's own.
// The monitor only detects; counting and notifying are the entity's business.

#include <any>
#include <functional>
#include <memory>
#include <variant>

#include "infrastructure/status.hpp"
#include "infrastructure/status_kind.hpp"
#include "infrastructure/time.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::utils::threads {
class InternalThread;
}

namespace zorvane::infrastructure {

// One missed deadline: the writer's or the reader's status record, with zero counts and the
// instance that missed it.
using DeadlineMissedStatus =
    std::variant<OfferedDeadlineMissedStatus, RequestedDeadlineMissedStatus>;

// Called on the monitor thread, inside the guarded listener invocation, with
// OFFERED_DEADLINE_MISSED and an OfferedDeadlineMissedStatus for a writer, or
// REQUESTED_DEADLINE_MISSED and a RequestedDeadlineMissedStatus for a reader. No lock of the
// monitor is held, so the callback may use the monitor and take the entity's locks.
using DeadlineCallback = std::function<void(StatusKind, const DeadlineMissedStatus&)>;

// The callback of a writer's (`Status` OfferedDeadlineMissedStatus) or a reader's
// (RequestedDeadlineMissedStatus) monitor: hands each miss to the entity's status dispatch,
// `on_status_event(kind bits, shared std::any of the status)`, while the entity exists.
template <class Status, class Entity>
DeadlineCallback report_deadline_misses(std::weak_ptr<Entity> entity) {
  return [entity = std::move(entity)](StatusKind kind, const DeadlineMissedStatus& missed) {
    auto alive = entity.lock();
    const auto* status = std::get_if<Status>(&missed);
    if (!alive || !status) return;
    (void)alive->on_status_event(kind.to_bits(), std::make_shared<const std::any>(*status));
  };
}

// Thread-safe. Deadlines are measured on the monotonic clock of common/clock.hpp.
class DeadlineMonitor {
 public:
  // Starts the "deadline_monitor" thread; the process ends when it cannot be started.
  DeadlineMonitor(Duration period, DeadlineCallback callback, bool is_writer);
  // Runs `stop`.
  ~DeadlineMonitor();
  DeadlineMonitor(const DeadlineMonitor&) = delete;
  DeadlineMonitor& operator=(const DeadlineMonitor&) = delete;

  // Starts (or restarts) the instance's period now.
  void register_instance(const types::InstanceHandle& handle);
  // Restarts the period of a registered instance; others are ignored.
  void update_instance(const types::InstanceHandle& handle);
  // Forgets the instance; an unknown one is ignored.
  void unregister_instance(const types::InstanceHandle& handle);

  // Wakes the thread and waits for it to end; the reports of a pass under way still run. Called on
  // the monitor thread (from the callback), it lets the thread end by itself instead of waiting for
  // it. A second call returns at once.
  void stop();

 private:
  struct Shared;

  std::shared_ptr<Shared> shared_;
  std::unique_ptr<utils::threads::InternalThread> thread_;
};

}  // namespace zorvane::infrastructure
