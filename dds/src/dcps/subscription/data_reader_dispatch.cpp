// The data reader's status dispatch: each status event updates its record, sets the changed
// bits on three conditions and reaches the listeners of the reader, its subscriber and its
// participant (not for a builtin reader), with no lock of the reader held while they run.

#include <algorithm>
#include <any>

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_history.hpp"
#include "dcps/subscription/reader_participant.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/subscription/subscriber_listener.hpp"
#include "dcps/topic/topic.hpp"
#include "infrastructure/status_dispatch.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::StatusKind;
namespace status = infrastructure;

using rtps::entities::endpoint::snapshot_as;

// An empty pointer is a success that means there is no one to call at this level, while an error
// means the participant could not be reached. The builtin test comes first, so a builtin reader
// never fails here for want of a participant. Both dispatch roads below hand this method to the
// listener chain.
DdsResult<std::shared_ptr<SubscriberListener>> DataReader::participant_listener(
    const Subscriber& subscriber) const {
  // Discovery data stays with the builtin readers and their subscriber: a participant's
  // listener hears of the application's readers only.
  if (builtin_) return std::shared_ptr<SubscriberListener>{};
  auto participant = subscriber.reader_participant();
  if (!participant) return tl::unexpected(participant.error());
  return (*participant)->reader_listener();
}

// Runs one status that has a record: `update` changes the record, `call` tells one listener, and
// `read_reset` is the reader's own read operation for the same record. The compiler checks only
// that `read_reset` returns the same status type, so each caller must pair it with the record it
// passes, or the wrong counts would be reset.
template <class Status, class Update, class Call>
DdsResult<void> DataReader::dispatch_record(StatusKind kind, common::Mutexed<Status>& record,
                                            Update update, Call call,
                                            Status (DataReader::*read_reset)()) {
  auto called = infrastructure::dispatch_status(
      *this, listener_, kind, record, update, [this] { return get_subscriber(); },
      [this](const Subscriber& subscriber) { return participant_listener(subscriber); }, call);
  // The result carries a bool, so it is tested twice: first for an error, then for whether a
  // listener was called. When none was, the counts and the changed bits stay as they are for the
  // application to read later.
  if (!called) return tl::unexpected(called.error());
  if (!*called) return {};
  // Once a listener heard it the change counts start again from 0 and the reader's own bit is
  // cleared.
  (void)(this->*read_reset)();
  // A failure here is returned although the listener has already run, so an error from this method
  // does not prove that no one was told.
  return trigger_status(kind, false);
}

// The kind is matched by equality, so a value that joins several bits fits no branch and ends as
// BadParameter. The payload is taken by value and lives until the method returns, which is why the
// lambdas below may capture a bare `event` pointer into it.
DdsResult<void> DataReader::on_status_event(std::uint32_t kind, StatusSnapshot payload) {
  const StatusKind bit{kind};
  if (bit == StatusKind::INCONSISTENT_TOPIC) {
    auto topic = get_topic();
    if (!topic) return tl::unexpected(topic.error());
    // The topic refuses any payload.
    return (*topic)->handle_status(bit, payload ? std::shared_ptr<const void>(payload) : nullptr);
  }
  if (bit == StatusKind::DATA_AVAILABLE) {
    if (payload) return fail(DdsError::Kind::BadParameter);
    return dispatch_data_available();
  }
  if (bit == StatusKind::SAMPLE_LOST) {
    if (payload) return fail(DdsError::Kind::BadParameter);
    // With no payload to carry a number, each event stands for one lost sample: three events with
    // no read or listener between them leave both counts 3 higher.
    return dispatch_record(
        bit, sample_lost_status_,
        [](status::SampleLostStatus& s) {
          s.total_count += 1;
          s.total_count_change += 1;
        },
        [this](DataReaderListener& l, const auto& s) { l.on_sample_lost(*this, s); },
        &DataReader::read_reset_sample_lost_status);
  }
  if (bit == StatusKind::SAMPLE_REJECTED) {
    const auto* event = snapshot_as<status::SampleRejectedStatus>(payload);
    if (!event) return fail(DdsError::Kind::BadParameter);
    return dispatch_record(
        bit, sample_rejected_status_,
        [event](status::SampleRejectedStatus& s) {
          // Only the reason and the handle are taken from the event. The counting is done here, as
          // the history posts its rejections with a total_count of 0, and copying that would wipe
          // the running total.
          s.total_count += 1;
          s.total_count_change += 1;
          s.last_reason = event->last_reason;
          s.last_instance_handle = event->last_instance_handle;
        },
        [this](DataReaderListener& l, const auto& s) { l.on_sample_rejected(*this, s); },
        &DataReader::read_reset_sample_rejected_status);
  }
  if (bit == StatusKind::REQUESTED_INCOMPATIBLE_TYPE) {
    // The payload is checked for its type alone; nothing in it is copied to the record.
    if (!snapshot_as<status::RequestedIncompatibleTypeStatus>(payload)) {
      return fail(DdsError::Kind::BadParameter);
    }
    {
      // The block ends the record's lock before `set_status_changed` runs, so the conditions are
      // not touched while the record is held.
      auto record = requested_incompatible_type_status_.lock();
      record->total_count += 1;
      record->total_count_change += 1;
    }
    // No listener operation hears it.
    return set_status_changed(bit, true);
  }
  if (bit == StatusKind::REQUESTED_INCOMPATIBLE_QOS) {
    const auto* event = snapshot_as<status::RequestedIncompatibleQosStatus>(payload);
    if (!event) return fail(DdsError::Kind::BadParameter);
    return dispatch_record(
        bit, requested_incompatible_qos_status_,
        [event](status::RequestedIncompatibleQosStatus& s) {
          s.total_count += 1;
          s.total_count_change += 1;
          s.last_policy_id = event->last_policy_id;
          // The policy list is replaced by the event's list, not added up with the earlier ones.
          s.policies = event->policies;
        },
        [this](DataReaderListener& l, const auto& s) { l.on_requested_incompatible_qos(*this, s); },
        &DataReader::read_reset_requested_incompatible_qos_status);
  }
  if (bit == StatusKind::LIVELINESS_CHANGED) {
    const auto* event = snapshot_as<status::LivelinessChangedStatus>(payload);
    if (!event) return fail(DdsError::Kind::BadParameter);
    // The dead writer leaves the history before any listener runs, so a listener that looks at the
    // instances from its callback finds them already updated. If the removal fails, the status is
    // not recorded and no one is called.
    if (auto removed = remove_dead_writer(*event); !removed) return removed;
    return dispatch_record(
        bit, liveliness_changed_status_,
        [event](status::LivelinessChangedStatus& s) {
          // The current counts stop at 0 but the changes do not. With alive_count 2 and
          // not_alive_count 0, an event of (-1, 1) gives 1 and 1; with alive_count 0, an event of
          // (-1, 0) leaves it at 0 while alive_count_change still drops by 1.
          s.alive_count = std::max(0, s.alive_count + event->alive_count_change);
          s.not_alive_count = std::max(0, s.not_alive_count + event->not_alive_count_change);
          s.alive_count_change += event->alive_count_change;
          s.not_alive_count_change += event->not_alive_count_change;
          s.last_publication_handle = event->last_publication_handle;
        },
        [this](DataReaderListener& l, const auto& s) { l.on_liveliness_changed(*this, s); },
        &DataReader::read_reset_liveliness_changed_status);
  }
  if (bit == StatusKind::SUBSCRIPTION_MATCHED) {
    const auto* event = snapshot_as<status::SubscriptionMatchedStatus>(payload);
    if (!event) return fail(DdsError::Kind::BadParameter);
    return dispatch_record(
        bit, subscription_matched_status_,
        [event](status::SubscriptionMatchedStatus& s) {
          const std::int32_t d = event->current_count_change;
          s.current_count = std::max(0, s.current_count + d);
          s.current_count_change += d;
          // The total counts matches ever made, so an unmatch must not lower it. From zero,
          // changes of +1, +1 and -1 give current_count 1 and current_count_change 1, but
          // total_count 2 and total_count_change 2.
          if (d > 0) {
            s.total_count += d;
            s.total_count_change += d;
          }
          s.last_publication_handle = event->last_publication_handle;
        },
        [this](DataReaderListener& l, const auto& s) { l.on_subscription_matched(*this, s); },
        &DataReader::read_reset_subscription_matched_status);
  }
  if (bit == StatusKind::REQUESTED_DEADLINE_MISSED) {
    const auto* event = snapshot_as<status::RequestedDeadlineMissedStatus>(payload);
    if (!event) return fail(DdsError::Kind::BadParameter);
    auto dispatched = dispatch_record(
        bit, requested_deadline_missed_status_,
        [event](status::RequestedDeadlineMissedStatus& s) {
          s.total_count += 1;
          s.total_count_change += 1;
          s.last_instance_handle = event->last_instance_handle;
        },
        [this](DataReaderListener& l, const auto& s) { l.on_requested_deadline_missed(*this, s); },
        &DataReader::read_reset_requested_deadline_missed_status);
    if (!dispatched) return dispatched;
    // Ownership is released after the listeners have run, so they still see the instance with its
    // former owner. A failed dispatch returns above and leaves the owner in place.
    return release_instance_owner(event->last_instance_handle);
  }
  return fail(DdsError::Kind::BadParameter);
}

// DATA_AVAILABLE has no record, so this goes to the listener chain directly instead of through
// `dispatch_record`. Whether a listener was called is not looked at, and the changed bits are not
// cleared here.
DdsResult<void> DataReader::dispatch_data_available() {
  // The subscriber that the bits reached serves the chain: held, it is not looked up again.
  auto subscriber = change_data_available(true);
  if (!subscriber) return tl::unexpected(subscriber.error());
  auto own = current_listener();
  if (!own) return tl::unexpected(own.error());
  // The mask is not consulted: every delivered change is announced, and the group's and the
  // participant's listeners hear of the subscriber's readers too.
  auto called = infrastructure::call_listener_chain(
      *own,
      [this, held = subscriber->get()]() -> DdsResult<Subscriber*> {
        // The test runs when the chain asks for the subscriber, not when the dispatch starts, so a
        // reader deleted in the meantime, perhaps by its own listener, yields an error instead.
        // `held` is a bare pointer that the local `subscriber` keeps alive during the call.
        if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
        return held;
      },
      [this](const Subscriber& subscriber) { return participant_listener(subscriber); },
      [this](DataReaderListener& listener) { listener.on_data_available(*this); },
      [this](SubscriberListener& listener, Subscriber& subscriber) {
        // The subscriber's and the participant's listeners share this call, and each hears of the
        // reader first and of the subscriber's readers second.
        listener.on_data_available(*this);
        listener.on_data_on_readers(subscriber);
      });
  if (!called) return tl::unexpected(called.error());
  return {};
}

DdsResult<void> DataReader::remove_dead_writer(const status::LivelinessChangedStatus& event) {
  const auto change = std::make_pair(event.alive_count_change, event.not_alive_count_change);
  // Exact pairs are compared, so the event must describe one writer. (0, -1) is a writer already
  // not alive that went away, (-1, 0) an alive one that went away, and (-1, 1) an alive one that
  // lost its liveliness. Others, such as (1, 0) or (1, -1), leave the history alone.
  const bool gone = change == std::make_pair(0, -1) || change == std::make_pair(-1, 0) ||
                    change == std::make_pair(-1, 1);
  if (!gone) return {};
  auto locked = history_->lock();
  auto removed = DataReaderHistory::in(locked).remove_writer_from_instances(
      types::Guid::from_instance_handle(event.last_publication_handle), std::nullopt, true, true);
  if (!removed) return tl::unexpected(removed.error());
  return {};
}

DdsResult<void> DataReader::release_instance_owner(const types::InstanceHandle& instance) {
  // The guard is a named local so that the history stays locked until the call has returned.
  auto locked = history_->lock();
  return DataReaderHistory::in(locked).release_instance_owner(instance);
}

}  // namespace zorvane::dcps::subscription
