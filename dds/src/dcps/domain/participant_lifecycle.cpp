// The participant's life after creation: enabling, its entity operations, the release of its
// application handles and `disable`, the last step of deletion.

#include <mutex>

#include "common/clock.hpp"
#include "dcps/domain/domain_participant.hpp"
#include "dcps/domain/domain_participant_factory.hpp"
#include "dcps/domain/domain_participant_listener.hpp"
#include "dcps/publication/publisher.hpp"
#include "dcps/subscription/subscriber.hpp"
#include "dcps/topic/topic.hpp"
#include "rtps/dcps_bridge/dcps_bridge.hpp"

namespace zorvane::dcps::domain {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::qos::DomainParticipantQos;

// Enabling twice succeeds and does nothing the second time. The flag is set only after RTPS has
// started, so a failed start leaves the participant disabled and `enable` can be called again.
DdsResult<void> DomainParticipant::enable() {
  if (auto alive = check_deleted(); !alive) return alive;
  if (is_enabled()) return {};
  // `set_qos` refuses user data as well; this catches a QoS that was set in another way, before
  // anything is started.
  if (!qos_.load()->user_data.value.empty()) return fail(DdsError::Kind::Unsupported);
  if (auto started = start_rtps(); !started) return started;
  enabled_.store(true, std::memory_order_release);
  return {};
}

// The bridge lock is held through the start and also guards `bridge_started_`, so two threads
// cannot both start it. A failed start leaves the flag false for the next try.
DdsResult<void> DomainParticipant::start_rtps() {
  auto bridge = bridge_.lock();
  if (!*bridge) return fail_with("DcpsBridge is not initialized");
  // A second enable that passed the flag test at the same time finds the bridge started.
  if (bridge_started_) return {};
  if (auto started = (*bridge)->start(); !started) return fail_with(started.error().to_string());
  bridge_started_ = true;
  return {};
}

// The lambda given to `map` runs only if the participant is not deleted; otherwise the error from
// the check is returned. The getters below use the same form.
DdsResult<infrastructure::StatusMask> DomainParticipant::get_status_changes() const {
  return check_deleted().map([&] { return status_condition_.get_status_changes(); });
}

DdsResult<types::InstanceHandle> DomainParticipant::get_instance_handle() const {
  return check_deleted().map([&] { return types::InstanceHandle::from_guid(guid_); });
}

DdsResult<infrastructure::StatusCondition> DomainParticipant::get_statuscondition() const {
  return check_deleted().map([&] { return status_condition_; });
}

// The QoS is never changed in place: a new constant object replaces the old one. A reader that
// already holds the earlier object through `qos_arc` keeps seeing it whole and unchanged. The lock
// is for those who set it; the getters here do not take it.
DdsResult<void> DomainParticipant::set_qos(DomainParticipantQos qos) {
  if (auto alive = check_deleted(); !alive) return alive;
  if (!qos.user_data.value.empty()) return fail(DdsError::Kind::Unsupported);
  std::lock_guard lock(qos_lock_);
  qos_.store(std::make_shared<const DomainParticipantQos>(std::move(qos)));
  return {};
}

DdsResult<DomainParticipantQos> DomainParticipant::get_qos() const {
  return check_deleted().map([&] { return *qos_.load(); });
}

// Shares the current object where `get_qos` copies it, which is cheaper for internal checks such
// as `autoenables`.
DdsResult<std::shared_ptr<const DomainParticipantQos>> DomainParticipant::qos_arc() const {
  return check_deleted().map([&] { return qos_.load(); });
}

DdsResult<void> DomainParticipant::set_entity_status_changes(infrastructure::StatusMask bits,
                                                             bool active) {
  if (auto alive = check_deleted(); !alive) return alive;
  return status_condition_.set_status_changes(bits, active);
}

// Has no deletion check, so it answers for a deleted participant too.
infrastructure::StatusMask DomainParticipant::get_mask() const { return listener_.mask(); }

DdsResult<std::shared_ptr<DomainParticipantListener>> DomainParticipant::get_listener() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  return listener_.listener();
}

DdsResult<void> DomainParticipant::set_listener(std::shared_ptr<DomainParticipantListener> listener,
                                                infrastructure::StatusMask mask) {
  if (auto alive = check_deleted(); !alive) return alive;
  listener_.replace(std::move(listener), mask);
  return {};
}

// Clears its own listener, then those of the publishers, then those of the subscribers. The first
// failure ends it, with the earlier ones already cleared.
DdsResult<void> DomainParticipant::clear_listeners() {
  if (auto cleared = set_listener(nullptr, infrastructure::STATUS_MASK_ALL); !cleared) {
    return cleared;
  }
  for (const auto& publisher : live_publishers()) {
    if (auto cleared = publisher->clear_listeners(); !cleared) return cleared;
  }
  for (const auto& subscriber : live_subscribers()) {
    if (auto cleared = subscriber->clear_listeners(); !cleared) return cleared;
  }
  return {};
}

// Deletion is checked first, so a deleted participant reports that and not NotEnabled.
DdsResult<void> DomainParticipant::check_enabled() const {
  if (auto alive = check_deleted(); !alive) return alive;
  if (!is_enabled()) return fail(DdsError::Kind::NotEnabled);
  return {};
}

// Marks the builtin entities deleted, stops the bridge, and sets the deleted flag last. If the
// shutdown fails, the bridge is kept and the flag stays unset, so `disable` can be called again.
// That second call finds no builtin entities left and goes straight to the bridge.
DdsResult<void> DomainParticipant::disable() {
  // The exchange takes the subscriber out under the lock, so `get_builtin_subscriber` cannot
  // return it any more while it is being marked.
  if (auto subscriber = std::exchange(*builtin_subscriber_.lock(), nullptr)) {
    subscriber->mark_builtin_readers_deleted();
    subscriber->mark_deleted();
  }
  for (const auto& topic : std::exchange(*builtin_topics_.lock(), {})) topic->mark_deleted();
  auto bridge = bridge_.lock();
  if (*bridge) {
    if (auto stopped = (*bridge)->shutdown(); !stopped) {
      // A lock or thread-join error becomes PreconditionNotMet; any other gets the general
      // message.
      const auto code = stopped.error().code();
      if (code == rtps::RtpsErrorCode::LockError || code == rtps::RtpsErrorCode::ThreadJoinError) {
        return fail(DdsError::Kind::PreconditionNotMet);
      }
      return fail_with("Failed to disable RTPS participant");
    }
    bridge->reset();
  }
  // Until this store, `check_deleted` does not see the participant as deleted; after it, the
  // operations that check refuse.
  deleted_.store(true, std::memory_order_release);
  return {};
}

void DomainParticipant::acquire_handle() { application_handles_.fetch_add(1); }

void DomainParticipant::release_handle() {
  // Only the release that takes the count from 1 to 0 retains; the caller still holds its
  // reference while the factory takes its own.
  if (application_handles_.fetch_sub(1) != 1 || is_deleted()) return;
  // If the factory is already gone, nothing retains the participant and it lives only as long as
  // its remaining references.
  if (auto factory = factory_.lock()) factory->retain_participant(domain_id_, guid_);
}

DdsResult<std::int32_t> DomainParticipant::get_domain_id() const {
  return check_deleted().map([&] { return domain_id_; });
}

DdsResult<infrastructure::Time> DomainParticipant::get_current_time() const {
  // Asked inline: every write reads the time here.
  if (deleted_.load(std::memory_order_acquire)) return fail(DdsError::Kind::AlreadyDeleted);
  const auto since_epoch = common::clock().realtime();
  // A clock set before the epoch is reported as an error, because the unsigned nanoseconds could
  // not hold a negative remainder.
  if (since_epoch.count() < 0) return fail_with("second time provided was later than self");
  // Truncates to whole seconds, and the remainder becomes the nanoseconds: 1,500,000,000 ns gives
  // `sec` 1 and `nanosec` 500,000,000.
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since_epoch);
  // The seconds are cut to 32 bits and stored with the same bits in a signed field, so
  // 2,147,483,648 seconds shows as -2,147,483,648. Code that compares times has to allow for this.
  return infrastructure::Time{
      .sec = static_cast<std::int32_t>(static_cast<std::uint32_t>(seconds.count())),
      .nanosec = static_cast<std::uint32_t>((since_epoch - seconds).count())};
}

}  // namespace zorvane::dcps::domain
