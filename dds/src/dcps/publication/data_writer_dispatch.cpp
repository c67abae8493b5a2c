// The data writer's status dispatch: each status event updates the writer's own record, sets
// the changed bits on three conditions and reaches the listeners of the writer, its publisher
// and its participant, with no lock of the writer held while they run.

#include <algorithm>
#include <any>

#include "dcps/publication/data_writer.hpp"
#include "dcps/publication/data_writer_listener.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/publication/publisher_listener.hpp"
#include "dcps/publication/writer_participant.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/status_dispatch.hpp"
#include "utils/notify/deferred_calls.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::dcps::publication {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::StatusKind;
namespace status = infrastructure;

using rtps::entities::endpoint::snapshot_as;

// The result of on_status_event is dropped: a deferred call runs after this function has returned,
// so there is no caller left to receive an error.
void DataWriter::raise_status(std::uint32_t kind, StatusSnapshot payload) {
  // Matching under the participant's bridge lock (enabling, a QoS change) defers the call
  // until the lock is free again.
  utils::notify::run_or_defer([weak = weak_from_this(), kind, payload = std::move(payload)] {
    // The closure holds the writer only weakly, so a waiting call does not keep it alive, and an
    // event for a writer already gone is dropped. Once locked, the strong reference lasts until
    // the listeners have returned.
    auto writer = weak.lock();
    if (!writer) return;
    utils::notify::call_listener_guarded("data_writer",
                                         [&] { (void)writer->on_status_event(kind, payload); });
  });
}

// The path shared by the statuses a listener can hear: update changes the record, call names the
// listener operation, and take resets the change counts, run only when a listener was called. If a
// listener heard total_count 4 with total_count_change 1, the record then holds 4 and 0, so the
// next event reports a change of 1 and not 2.
template <class Status, class Update, class Call>
DdsResult<void> DataWriter::dispatch_record(StatusKind kind, common::Mutexed<Status>& record,
                                            Update update, Call call,
                                            Status (DataWriter::*take)()) {
  auto called = infrastructure::dispatch_status(
      *this, listener_, kind, record, update, [this] { return get_publisher(); },
      [](const Publisher& publisher) {
        // The participant's listener is reached through the publisher; and_then passes on an error
        // from writer_participant without asking for a listener.
        return publisher.writer_participant().and_then(
            [](const auto& participant) { return participant->writer_listener(); });
      },
      call);
  if (!called) return tl::unexpected(called.error());
  // Once a listener heard it the change counts start again from 0; the bit stays set.
  if (*called) (void)(this->*take)();
  return {};
}

// Picks the record by kind. For the writer's own statuses the payload is checked before a record
// is touched, so a mismatched one gives BadParameter and changes no count. The event pointers
// captured below refer to payload, which this call owns until the dispatch is over.
DdsResult<void> DataWriter::on_status_event(std::uint32_t kind, StatusSnapshot payload) {
  const StatusKind bit{kind};
  if (bit == StatusKind::INCONSISTENT_TOPIC) {
    // This status belongs to the topic: no record of the writer changes, and the topic gets the
    // payload as an untyped pointer.
    auto topic = get_topic();
    if (!topic) return tl::unexpected(topic.error());
    return (*topic)->handle_status(bit, payload ? std::shared_ptr<const void>(payload) : nullptr);
  }
  if (bit == StatusKind::OFFERED_DEADLINE_MISSED) {
    const auto* event = snapshot_as<status::OfferedDeadlineMissedStatus>(payload);
    if (!event) return fail(DdsError::Kind::BadParameter);
    return dispatch_record(
        bit, offered_deadline_missed_status_,
        [event](status::OfferedDeadlineMissedStatus& s) {
          // One event counts as one missed deadline, whatever counts the snapshot carries.
          s.total_count += 1;
          s.total_count_change += 1;
          s.last_instance_handle = event->last_instance_handle;
        },
        [this](DataWriterListener& l, const auto& s) { l.on_offered_deadline_missed(*this, s); },
        &DataWriter::take_offered_deadline_missed_status);
  }
  if (bit == StatusKind::OFFERED_INCOMPATIBLE_TYPE) {
    if (!snapshot_as<status::OfferedIncompatibleTypeStatus>(payload)) {
      return fail(DdsError::Kind::BadParameter);
    }
    {
      // The block ends the hold on the record, so set_status_changed runs without this lock.
      auto record = offered_incompatible_type_status_.lock();
      record->total_count += 1;
      record->total_count_change += 1;
    }
    // No listener operation hears it.
    return set_status_changed(bit, true);
  }
  if (bit == StatusKind::OFFERED_INCOMPATIBLE_QOS) {
    const auto* event = snapshot_as<status::OfferedIncompatibleQosStatus>(payload);
    if (!event) return fail(DdsError::Kind::BadParameter);
    return dispatch_record(
        bit, offered_incompatible_qos_status_,
        [event](status::OfferedIncompatibleQosStatus& s) {
          s.total_count += 1;
          s.total_count_change += 1;
          s.last_policy_id = event->last_policy_id;
          // The policies are replaced by the event's, not added up here as the two counts are.
          s.policies = event->policies;
        },
        [this](DataWriterListener& l, const auto& s) { l.on_offered_incompatible_qos(*this, s); },
        &DataWriter::take_offered_incompatible_qos_status);
  }
  if (bit == StatusKind::LIVELINESS_LOST) {
    // This event carries no data, so a null payload is the valid form and a snapshot is refused.
    if (payload) return fail(DdsError::Kind::BadParameter);
    return dispatch_record(
        bit, liveliness_lost_status_,
        [](status::LivelinessLostStatus& s) {
          s.total_count += 1;
          s.total_count_change += 1;
        },
        [this](DataWriterListener& l, const auto& s) { l.on_liveliness_lost(*this, s); },
        &DataWriter::take_liveliness_lost_status);
  }
  if (bit == StatusKind::PUBLICATION_MATCHED) {
    const auto* event = snapshot_as<status::PublicationMatchedStatus>(payload);
    if (!event) return fail(DdsError::Kind::BadParameter);
    return dispatch_record(
        bit, publication_matched_status_,
        [event](status::PublicationMatchedStatus& s) {
          // A signed step. From current_count 2 and total_count 5, a step of -1 gives 1 and leaves
          // the total at 5; a step of 2 then gives 3 and 7. The total never falls, and the current
          // count is floored at 0.
          const std::int32_t d = event->current_count_change;
          s.current_count = std::max(0, s.current_count + d);
          s.current_count_change += d;
          if (d > 0) {
            s.total_count += d;
            s.total_count_change += d;
          }
          s.last_subscription_handle = event->last_subscription_handle;
        },
        [this](DataWriterListener& l, const auto& s) { l.on_publication_matched(*this, s); },
        &DataWriter::take_publication_matched_status);
  }
  // Each branch compares the whole value, so a kind with several bits set ends here too.
  return fail(DdsError::Kind::BadParameter);
}

}  // namespace zorvane::dcps::publication
