// Changing a data reader's QoS, and the deadline monitor that follows its deadline period.

#include <utility>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/data_reader_internal.hpp"
#include "dcps/subscription/reader_qos_rules.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "utils/notify/deferred_calls.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

namespace qos = infrastructure::qos;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::InstanceStateKind;

namespace {

// Whether the history made for `current` serves `next` as well.
bool same_history_shape(const qos::DataReaderQos& current, const qos::DataReaderQos& next) {
  return current.reliability == next.reliability && current.history == next.history &&
         current.resource_limits == next.resource_limits &&
         current.ownership.kind == next.ownership.kind &&
         current.destination_order.kind == next.destination_order.kind;
}

}  // namespace

std::unique_ptr<infrastructure::DeadlineMonitor> DataReader::follow_deadline(
    const infrastructure::Duration& period) {
  auto monitor = make_deadline_monitor(period);
  std::unique_ptr<infrastructure::DeadlineMonitor> previous;
  {
    // The state machine's order: the instance records, then the monitor.
    auto infos = instance_infos_.lock();
    auto slot = deadline_monitor_.lock();
    if (monitor) {
      for (const auto& [handle, info] : infos->infos()) {
        // A keyless topic's one instance stays watched while it merely has no writers.
        const bool watched =
            info.instance_state == InstanceStateKind::ALIVE_INSTANCE_STATE ||
            (handle.is_nil() &&
             info.instance_state == InstanceStateKind::NOT_ALIVE_NO_WRITERS_INSTANCE_STATE);
        if (watched) monitor->register_instance(handle);
      }
    }
    previous = std::exchange(*slot, std::move(monitor));
  }
  return previous;
}

DdsResult<void> DataReader::set_qos(qos::DataReaderQos next) {
  if (builtin_) return fail(DdsError::Kind::PreconditionNotMet);
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (auto supported = check_supported(next); !supported) return supported;
  if (auto consistent = check_consistency(next); !consistent) return consistent;
  // Statuses that matching again raises run once every lock here is released.
  utils::notify::DeferredCalls deferred;
  // Stopped with no lock held: a report under way may be in a listener that changes this
  // reader.
  std::unique_ptr<infrastructure::DeadlineMonitor> replaced;
  DdsResult<void> result;
  {
    // Lock order: the QoS changes, then enabling (so that a reader is enabled either before
    // the change, and checked and announced with it, or after it, with the new QoS), then the
    // participant's bridge inside the announcement.
    std::lock_guard serial(qos_lock_);
    std::lock_guard enabling(enable_lock_);
    const auto current = qos_.load();
    if (is_enabled()) {
      if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
      if (auto kept = check_immutable_policies(*current, next); !kept) return kept;
    } else if (!same_history_shape(*current, next)) {
      // Nothing has reached the history of a reader not enabled yet.
      auto locked = history_->lock();
      DataReaderHistory::remake(
          locked, history_attributes(guid_, next, type_support_ && type_support_->has_key(),
                                     timers_->service));
    }
    qos_.store(std::make_shared<const qos::DataReaderQos>(next));
    if (!(current->deadline.period == next.deadline.period)) {
      replaced = follow_deadline(next.deadline.period);
    }
    // A reader not enabled yet announces what it holds when it is enabled.
    if (is_enabled()) result = announce(next);
  }
  if (replaced) replaced->stop();
  deferred.release();
  return result;
}

}  // namespace zorvane::dcps::subscription
