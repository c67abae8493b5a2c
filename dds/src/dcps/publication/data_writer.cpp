// The data writer's record: creation, the entity operations, the listener, status events,
// deletion and the release of its application handles.

#include "dcps/publication/data_writer.hpp"

#include <fmt/format.h>

#include "dcps/publication/data_writer_listener.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/deadline_monitor.hpp"
#include "rtps/entities/writer/rtps_writer.hpp"
#include "xtypes/dynamic_type_support.hpp"
#include "xtypes/type_support.hpp"

namespace zorvane::dcps::publication {

namespace qos = infrastructure::qos;
using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::StatusMask;

// Members initialize in their declaration order, not the order of this list, and some depend on
// it: dynamic_support_ and keyed_ read type_support_, and history_attributes reads keyed_ and
// timer_service_, so history_ must stay declared after them. The QoS is copied rather than moved
// because the history still needs it.
DataWriter::DataWriter(DataWriterAttributes a)
    : guid_(a.guid),
      builtin_(a.builtin),
      qos_(std::make_shared<const qos::DataWriterQos>(a.qos)),
      listener_(std::move(a.listener), a.mask),
      topic_(a.topic),
      type_support_(a.type_support),
      dynamic_support_(dynamic_cast<const xtypes::DynamicTypeSupport*>(type_support_.get())),
      keyed_(type_support_ && type_support_->has_key()),
      publisher_(a.publisher),
      timer_service_(std::move(a.timer_service)),
      history_(std::make_shared<HistoryCell>(history_attributes(a.qos))),
      wlp_(std::move(a.wlp)),
      user_logic_(std::move(a.user_logic)) {}

// Also runs inside the constructor, so it may use only members declared before history_.
HistoryAttributes DataWriter::history_attributes(const qos::DataWriterQos& qos) const {
  return HistoryAttributes{.reliability = qos.reliability,
                           .durability = qos.durability.kind,
                           .history = qos.history,
                           .resource_limits = qos.resource_limits,
                           .has_key = keyed_,
                           .timer_service = timer_service_};
}

// Construction takes two steps because weak references to the writer exist only once a shared_ptr
// owns it. The constructor is private, which rules out make_shared.
std::shared_ptr<DataWriter> DataWriter::create(DataWriterAttributes attributes) {
  std::shared_ptr<DataWriter> writer(new DataWriter(std::move(attributes)));
  writer->status_condition_ =
      infrastructure::StatusCondition(std::weak_ptr<infrastructure::EntityInternal>(writer));
  // Every change the writer publishes carries the lifespan its write saw.
  writer->history_->lock()->set_writer(std::weak_ptr<HistoryWriter>(writer), true);
  {
    // The flag is stored while the slot is locked, so the two change together; writes test the
    // flag to avoid taking this lock when there is no deadline.
    auto slot = writer->deadline_monitor_.lock();
    *slot = writer->make_deadline_monitor(writer->qos_.load()->deadline.period);
    writer->deadline_watched_.store(*slot != nullptr, std::memory_order_release);
  }
  return writer;
}

// After mark_deleted the slot is already empty, so the monitor is not stopped twice. The slot's
// lock is released before stop runs.
DataWriter::~DataWriter() {
  // The monitor's thread may be the one that let go of the writer: it stops itself then.
  if (auto monitor = std::move(*deadline_monitor_.lock())) monitor->stop();
}

DdsResult<StatusMask> DataWriter::get_status_changes() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return status_condition_.get_status_changes();
}

DdsResult<types::InstanceHandle> DataWriter::get_instance_handle() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return instance_handle();
}

DdsResult<infrastructure::StatusCondition> DataWriter::get_statuscondition() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return status_condition_;
}

DdsResult<qos::DataWriterQos> DataWriter::get_qos() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  // Hands out a full copy, which the caller may change freely.
  return *qos_.load();
}

DdsResult<std::shared_ptr<const qos::DataWriterQos>> DataWriter::qos_arc() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  // Shares the current snapshot without copying. A later QoS change swaps the pointer, so the
  // object a caller holds stays as it was.
  return qos_.load();
}

// Turns the publisher's NotEnabled into PreconditionNotMet, so the caller can tell a disabled
// parent from a disabled writer. Other errors pass through unchanged, including AlreadyDeleted for
// this writer from get_publisher.
DdsResult<void> DataWriter::check_parent_enabled() const {
  auto publisher = get_publisher();
  if (!publisher) return tl::unexpected(publisher.error());
  auto enabled = (*publisher)->check_enabled();
  if (!enabled && enabled.error().kind() == DdsError::Kind::NotEnabled) {
    return fail(DdsError::Kind::PreconditionNotMet);
  }
  return enabled;
}

StatusMask DataWriter::get_listener_mask() const { return listener_.mask(); }

DdsResult<std::shared_ptr<DataWriterListener>> DataWriter::get_listener() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return listener_.listener();
}

DdsResult<void> DataWriter::set_listener(std::shared_ptr<DataWriterListener> listener,
                                         StatusMask mask) {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  listener_.replace(std::move(listener), mask);
  return {};
}

DdsResult<void> DataWriter::remove_listener() {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  listener_.clear();
  return {};
}

DdsResult<std::shared_ptr<Publisher>> DataWriter::get_publisher() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  // Locking the weak reference keeps the publisher alive for as long as the caller holds the
  // result. Deletion is tested first, so a deleted writer answers AlreadyDeleted even when its
  // publisher is gone as well.
  auto publisher = publisher_.lock();
  if (!publisher) return fail_with("Publisher reference is invalid or expired");
  return publisher;
}

DdsResult<std::shared_ptr<topic::Topic>> DataWriter::get_topic() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  auto topic = topic_.lock();
  if (!topic) return fail_with("Topic reference is invalid or expired");
  return topic;
}

// Two states give the same error: no slot yet, before the first enable, and a slot whose weak
// reference has expired. Deletion is not checked here.
DdsResult<std::shared_ptr<rtps::entities::writer::RtpsWriter>> DataWriter::get_rtps_writer() const {
  const RtpsWriterSlot* slot = rtps_writer_.current();
  auto writer = slot != nullptr ? slot->writer.lock() : nullptr;
  if (!writer) return fail_with("RTPS Writer is not initialized");
  return writer;
}

std::optional<types::InstanceHandle> DataWriter::lookup_key(
    const serialize::SharedBytes& key) const {
  const auto keys = key_instances_.lock();
  // The map is keyed by the raw bytes held in a string; building it from iterators keeps zero
  // bytes inside the key.
  const auto found = keys->find(std::string(key.view().begin(), key.view().end()));
  if (found == keys->end()) return std::nullopt;
  return found->second;
}

// The order matters: the monitor is taken out under its lock but stopped after the lock is
// released, because a report under way may be using this writer. A second call finds the slot
// empty and stops nothing.
void DataWriter::mark_deleted() {
  std::unique_ptr<infrastructure::DeadlineMonitor> monitor;
  {
    auto slot = deadline_monitor_.lock();
    monitor = std::move(*slot);
    deadline_watched_.store(false, std::memory_order_release);
  }
  if (monitor) monitor->stop();
  // Set before the lifespan timer is removed, so that tracked_lifespan answers none from here on.
  // The release store pairs with the acquire load in is_deleted.
  deleted_.store(true, std::memory_order_release);
  // The history stays locked until the removal returns, since the temporary guard lives to the end
  // of the statement.
  remove_lifespan_timer(*history_->lock()->lifespan_timers(), guid_);
}

bool DataWriter::has_deadline_monitor() const { return *deadline_monitor_.lock() != nullptr; }

// The decrement comes first in the condition, so the count also drops for builtin and deleted
// writers. With two handles out, fetch_sub answers 2 and nothing more happens; the next release
// answers 1 and goes on to the publisher.
void DataWriter::release_handle() {
  // Only the release that takes the count from 1 to 0 retains; the caller still holds its
  // reference while the publisher takes its own.
  if (application_handles_.fetch_sub(1) != 1 || builtin_ || is_deleted()) return;
  auto publisher = publisher_.lock();
  // With the publisher gone there is nobody to retain the writer, and it lives only as long as its
  // remaining references.
  if (!publisher) return;
  publisher->retain_datawriter(shared_from_this());
}

// Reads the QoS in force at the time of the call; a deleted writer or an infinite lifespan gives
// none.
std::optional<infrastructure::Duration> DataWriter::tracked_lifespan() const {
  return tracked_lifespan(*qos_.load());
}

utils::timer::TimerCallback DataWriter::lifespan_callback_locked(
    const types::Guid& writer, const infrastructure::Duration& lifespan,
    std::shared_ptr<LifespanTimers> timers) {
  // The callback gets only a weak reference, so a pending timer does not keep the writer alive.
  return make_lifespan_callback(weak_from_this(), std::move(timers), writer, lifespan);
}

std::string DataWriter::debug_string() const {
  // One snapshot supplies both listener and mask, so the printed pair belongs together.
  const auto listener = listener_.snapshot();
  // Each table is locked in a statement of its own, so one lock is gone before the next is taken.
  // The two counts may therefore come from different moments.
  const std::size_t keys = key_instances_.lock()->size();
  const std::size_t records = instances_.lock()->size();
  // The type support and RTPS writer entries are fixed text and say nothing of their state, while
  // self_ref simply follows the deleted flag.
  return fmt::format(
      "DataWriter {{ guid: {}, qos: {}, listener: {}, mask: {}, status_condition: {}, self_ref: "
      "{}, enabled: {}, deleted: {}, topic: {}, type_support: TypeSupport, publisher: {}, "
      "rtps_writer: RtpsWriter, key_instances: {} entries, instances: {} entries, "
      "liveliness_lost_status: {}, offered_deadline_missed_status: {}, "
      "offered_incompatible_qos_status: {}, offered_incompatible_type_status: {}, "
      "publication_matched_status: {} }}",
      types::debug_string(guid_), qos::debug_string(*qos_.load()),
      listener.listener ? "Some(DataWriterListener)" : "None",
      infrastructure::debug_string(listener.mask), status_condition_.debug_string(),
      is_deleted() ? "None" : "Some(DataWriter)", is_enabled(), is_deleted(),
      topic_.expired() ? "None" : "Some(Topic)", publisher_.expired() ? "None" : "Some(Publisher)",
      keys, records, infrastructure::debug_string(*liveliness_lost_status_.lock()),
      infrastructure::debug_string(*offered_deadline_missed_status_.lock()),
      infrastructure::debug_string(*offered_incompatible_qos_status_.lock()),
      infrastructure::debug_string(*offered_incompatible_type_status_.lock()),
      infrastructure::debug_string(*publication_matched_status_.lock()));
}

}  // namespace zorvane::dcps::publication
