// Changing a data writer's QoS, and the deadline monitor that follows its deadline period.

#include <utility>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/writer_qos_rules.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "utils/notify/deferred_calls.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

namespace qos = infrastructure::qos;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;

std::unique_ptr<infrastructure::DeadlineMonitor> DataWriter::make_deadline_monitor(
    const infrastructure::Duration& period) {
  const std::uint8_t kind = guid_.entity_id.entity_kind.value;
  if (period.is_infinite() || (kind != 0x02 && kind != 0x03)) return nullptr;
  return std::make_unique<infrastructure::DeadlineMonitor>(
      period,
      infrastructure::report_deadline_misses<infrastructure::OfferedDeadlineMissedStatus>(
          weak_from_this()),
      true);
}

bool DataWriter::has_written() const {
  auto writer = get_rtps_writer();
  return writer && !((*writer)->last_change_sequence_number() == types::SequenceNumber{0, 0});
}

std::unique_ptr<infrastructure::DeadlineMonitor> DataWriter::follow_deadline(
    const infrastructure::Duration& period) {
  auto monitor = make_deadline_monitor(period);
  // The order of dispose and unregister: the records, then the monitor.
  auto records = instances_.lock();
  auto slot = deadline_monitor_.lock();
  if (monitor) {
    for (const auto& [handle, record] : *records) {
      if (record.state == WriterInstanceState::Registered) monitor->register_instance(handle);
    }
    // A keyless writer's one instance is watched once it has written.
    if (!type_support_->has_key() && has_written()) {
      monitor->register_instance(types::HANDLE_NIL);
    }
  }
  return std::exchange(*slot, std::move(monitor));
}

DdsResult<void> DataWriter::set_qos(qos::DataWriterQos next) {
  if (builtin_) return fail(DdsError::Kind::PreconditionNotMet);
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (auto accepted = check_writer_qos(next); !accepted) return accepted;
  // Statuses that matching again raises run once every lock here is released.
  utils::notify::DeferredCalls deferred;
  std::unique_ptr<infrastructure::DeadlineMonitor> replaced;
  DdsResult<void> result;
  {
    // Under the enable lock a writer is enabled either before the change, and checked and
    // announced with it, or after it, with the new QoS.
    std::lock_guard serial(qos_lock_);
    std::lock_guard enabling(enable_lock_);
    const auto current = qos_.load();
    if (is_enabled()) {
      if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
      if (auto kept = check_writer_qos_change(*current, next); !kept) return kept;
    } else {
      // Nothing is written before enabling: the history is made again for the new QoS.
      history_->lock()->remake(history_attributes(next));
    }
    qos_.store(std::make_shared<const qos::DataWriterQos>(next));
    if (!(current->deadline.period == next.deadline.period)) {
      replaced = follow_deadline(next.deadline.period);
    }
    // A writer not enabled yet announces what it holds when it is enabled.
    if (is_enabled()) result = announce(next);
  }
  // Stopped with no lock held: a report under way may be writing through this writer.
  if (replaced) replaced->stop();
  deferred.release();
  return result;
}

}  // namespace zorvane::dcps::publication
