// The data writer's communication status getters, their take steps and the status bits on the
// writer's, its publisher's and its participant's status conditions.

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/publisher.hpp"
#include "infrastructure/participant_link.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::StatusKind;
namespace status = infrastructure;

namespace {

// Clears the bit first: an event landing between the two steps sets it again and is in the
// answer.
template <class Status>
DdsResult<Status> writer_clear_then_take(DataWriter& writer, StatusKind kind,
                                         Status (DataWriter::*take)()) {
  // Tested before anything changes, so a writer already deleted keeps both its status bit and its
  // counts.
  if (writer.is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  // When the publisher or participant cannot be reached, the getter ends here without the take:
  // the change counts stay in the record for a later call.
  if (auto cleared = writer.set_status_changed(kind, false); !cleared) {
    return tl::unexpected(cleared.error());
  }
  return (writer.*take)();
}

// A copy of the record, then its change counts zeroed, under one hold of its lock.
template <class Status, class Reset>
Status writer_take_record(common::Mutexed<Status>& record, Reset reset) {
  // The lock spans the copy and the reset, so that no event can be counted between them and then
  // wiped unseen. With a total of 5 and a change of 2, the caller gets 5 and 2, and the record is
  // left at 5 and 0.
  auto locked = record.lock();
  Status copy = *locked;
  reset(*locked);
  return copy;
}

// Generic because four status types share this one change count. The running total is left alone.
constexpr auto kResetWriterTotal = [](auto& s) { s.total_count_change = 0; };

}  // namespace

// Works outwards: the writer's own condition, then the publisher's, then the participant's,
// stopping at the first one it cannot reach. The writer's own bit is therefore changed even when
// the call then fails for a deleted writer or a lost publisher.
DdsResult<void> DataWriter::set_status_changed(StatusKind kind, bool on) {
  (void)status_condition_.set_status_changes(kind, on);
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  auto group = publisher_.lock();
  if (!group) return fail_with("Publisher reference is invalid or expired");
  auto condition = group->get_statuscondition();
  if (!condition) return tl::unexpected(condition.error());
  (void)condition->set_status_changes(kind, on);
  auto participant = group->participant_link();
  if (!participant) return fail_with("Participant reference is invalid or expired");
  // Of the three conditions, only the participant's result is handed back; those of the writer's
  // and the publisher's are dropped.
  return participant->set_entity_status_changes(kind, on);
}

// Touches the writer's own condition only, with no check for deletion; set_status_changed is the
// one that also reaches the publisher and the participant.
DdsResult<void> DataWriter::trigger_status(StatusKind kind, bool on) {
  return status_condition_.set_status_changes(kind, on);
}

// Like the other take steps, this zeroes the change count and leaves the status bit as it is. The
// matching getter clears the bit first.
status::LivelinessLostStatus DataWriter::take_liveliness_lost_status() {
  return writer_take_record(liveliness_lost_status_, kResetWriterTotal);
}

status::OfferedDeadlineMissedStatus DataWriter::take_offered_deadline_missed_status() {
  return writer_take_record(offered_deadline_missed_status_, kResetWriterTotal);
}

status::OfferedIncompatibleQosStatus DataWriter::take_offered_incompatible_qos_status() {
  return writer_take_record(offered_incompatible_qos_status_, kResetWriterTotal);
}

status::OfferedIncompatibleTypeStatus DataWriter::take_offered_incompatible_type_status() {
  return writer_take_record(offered_incompatible_type_status_, kResetWriterTotal);
}

status::PublicationMatchedStatus DataWriter::take_publication_matched_status() {
  // This record has two change counts, so the shared reset is not enough: it would leave
  // current_count_change standing, to be reported again by the next take.
  return writer_take_record(publication_matched_status_, [](status::PublicationMatchedStatus& s) {
    s.total_count_change = 0;
    s.current_count_change = 0;
  });
}

// Reading is not repeatable: a second call with no event in between returns the same total with a
// change count of zero. The other getters below work the same way.
DdsResult<status::LivelinessLostStatus> DataWriter::get_liveliness_lost_status() {
  return writer_clear_then_take(*this, StatusKind::LIVELINESS_LOST,
                                &DataWriter::take_liveliness_lost_status);
}

DdsResult<status::OfferedDeadlineMissedStatus> DataWriter::get_offered_deadline_missed_status() {
  return writer_clear_then_take(*this, StatusKind::OFFERED_DEADLINE_MISSED,
                                &DataWriter::take_offered_deadline_missed_status);
}

DdsResult<status::OfferedIncompatibleQosStatus> DataWriter::get_offered_incompatible_qos_status() {
  return writer_clear_then_take(*this, StatusKind::OFFERED_INCOMPATIBLE_QOS,
                                &DataWriter::take_offered_incompatible_qos_status);
}

DdsResult<status::OfferedIncompatibleTypeStatus>
DataWriter::get_offered_incompatible_type_status() {
  return writer_clear_then_take(*this, StatusKind::OFFERED_INCOMPATIBLE_TYPE,
                                &DataWriter::take_offered_incompatible_type_status);
}

DdsResult<status::PublicationMatchedStatus> DataWriter::get_publication_matched_status() {
  return writer_clear_then_take(*this, StatusKind::PUBLICATION_MATCHED,
                                &DataWriter::take_publication_matched_status);
}

}  // namespace zorvane::dcps::publication
