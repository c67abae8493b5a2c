// Changing a data reader's QoS (its own rules; the steps it shares with the data writer are
// `infrastructure::EndpointLifecycle`), and the deadline monitor that follows its deadline
// period.

#include <utility>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/data_reader_internal.hpp"
#include "dcps/subscription/reader_qos_rules.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "infrastructure/endpoint_lifecycle.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::subscription {

namespace qos = infrastructure::qos;
using infrastructure::DdsResult;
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
    deadline_watched_.store(monitor != nullptr, std::memory_order_relaxed);
    previous = std::exchange(*slot, std::move(monitor));
  }
  return previous;
}

DdsResult<void> DataReader::LifecycleRules::check(const qos::DataReaderQos& qos) {
  return check_reader_qos(qos);
}

DdsResult<void> DataReader::LifecycleRules::check_change(const qos::DataReaderQos& current,
                                                         const qos::DataReaderQos& next) {
  return check_immutable_policies(current, next);
}

void DataReader::LifecycleRules::remake_history(DataReader& reader,
                                                const qos::DataReaderQos& current,
                                                const qos::DataReaderQos& next) {
  if (same_history_shape(current, next)) return;
  auto locked = reader.history_->lock();
  DataReaderHistory::remake(
      locked, history_attributes(reader.guid_, next,
                                 reader.type_support_ && reader.type_support_->has_key(),
                                 reader.timers_->service));
}

DdsResult<void> DataReader::set_qos(qos::DataReaderQos next) {
  auto result = Lifecycle::set_qos(*this, std::move(next));
  // Under the lock of the stores: whichever call keeps last reads the QoS stored last.
  std::lock_guard serial(qos_lock_);
  add_terms_.keep(*qos_.load());
  return result;
}

DdsResult<void> DataReader::wait_for_historical_data(const infrastructure::Duration&) const {
  if (auto alive = check_deleted(); !alive) return alive;
  return infrastructure::fail(infrastructure::DdsError::Kind::Unsupported);
}

}  // namespace zorvane::dcps::subscription
