// Changing a data writer's QoS (its own rules; the steps it shares with the data reader are
// `infrastructure::EndpointLifecycle`), and the deadline monitor that follows its deadline
// period.

#include <utility>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/writer_qos_rules.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "infrastructure/endpoint_lifecycle.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

namespace qos = infrastructure::qos;
using infrastructure::DdsResult;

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
  deadline_watched_.store(monitor != nullptr, std::memory_order_release);
  return std::exchange(*slot, std::move(monitor));
}

DdsResult<void> DataWriter::LifecycleRules::check(const qos::DataWriterQos& qos) {
  return check_writer_qos(qos);
}

DdsResult<void> DataWriter::LifecycleRules::check_change(const qos::DataWriterQos& current,
                                                         const qos::DataWriterQos& next) {
  return check_writer_qos_change(current, next);
}

void DataWriter::LifecycleRules::remake_history(DataWriter& writer,
                                                const qos::DataWriterQos& /*current*/,
                                                const qos::DataWriterQos& next) {
  writer.history_->lock()->remake(writer.history_attributes(next));
}

DdsResult<void> DataWriter::set_qos(qos::DataWriterQos next) {
  return Lifecycle::set_qos(*this, std::move(next));
}

}  // namespace zorvane::dcps::publication
