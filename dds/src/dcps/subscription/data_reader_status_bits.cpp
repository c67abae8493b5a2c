// The data reader's status-changed bits on the reader's, its subscriber's and its participant's
// status conditions, and its listener slot.

#include "dcps/subscription/data_reader.hpp"
#include "dcps/subscription/data_reader_listener.hpp"
#include "dcps/subscription/subscriber.hpp"

namespace zorvane::dcps::subscription {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::StatusKind;
using infrastructure::StatusMask;

namespace {

// The bits on the subscriber's and then the participant's condition, all of them at once on
// each, so that a wait-set woken by them sees every one.
DdsResult<void> set_on_parents(Subscriber& subscriber, StatusMask bits, bool set) {
  if (auto done = subscriber.set_entity_status_changes(bits, set); !done) return done;
  // Twice per sample (its arrival, its take): the link is the participant itself, reached with
  // one weak lock; the subscriber was found alive just above.
  auto participant = subscriber.participant_link();
  if (!participant) return fail_with("Participant reference is invalid or expired");
  return participant->set_entity_status_changes(bits, set);
}

}  // namespace

DdsResult<void> DataReader::set_status_changed(StatusKind kind, bool set) {
  auto condition = get_statuscondition();
  if (!condition) return tl::unexpected(condition.error());
  (void)condition->set_status_changes(kind, set);
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  auto subscriber = subscriber_.lock();
  if (!subscriber) return fail_with("Subscriber reference is invalid or expired");
  return set_on_parents(*subscriber, kind, set);
}

DdsResult<std::shared_ptr<Subscriber>> DataReader::change_data_available(bool set) {
  // Once per received sample and per take: the condition is used in place, not copied.
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  (void)status_condition_.set_status_changes(StatusKind::DATA_AVAILABLE, set);
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  auto subscriber = subscriber_.lock();
  if (!subscriber) return fail_with("Subscriber reference is invalid or expired");
  auto done =
      set_on_parents(*subscriber, StatusKind::DATA_ON_READERS | StatusKind::DATA_AVAILABLE, set);
  if (!done) return tl::unexpected(done.error());
  return subscriber;
}

DdsResult<void> DataReader::set_data_available_changed(bool set) {
  auto changed = change_data_available(set);
  if (!changed) return tl::unexpected(changed.error());
  return {};
}

DdsResult<void> DataReader::trigger_status(StatusKind kind, bool set) {
  auto condition = get_statuscondition();
  if (!condition) return tl::unexpected(condition.error());
  return condition->set_status_changes(kind, set);
}

DdsResult<void> DataReader::set_listener(std::shared_ptr<DataReaderListener> listener,
                                         StatusMask mask) {
  if (auto alive = check_deleted(); !alive) return alive;
  listener_.replace(std::move(listener), mask);
  return {};
}

DdsResult<void> DataReader::clear_listener() {
  if (auto alive = check_deleted(); !alive) return alive;
  listener_.clear();
  return {};
}

void DataReader::notify_data_available() {
  // Called with no lock held, so the listener may replace itself.
  if (auto listener = listener_.listener()) listener->on_data_available(*this);
}

DdsResult<std::shared_ptr<DataReaderListener>> DataReader::current_listener() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  return listener_.listener();
}

StatusMask DataReader::current_mask() const { return listener_.mask(); }

}  // namespace zorvane::dcps::subscription
