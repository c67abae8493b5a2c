/*
 * Implements a topic's life from creation through enabling to deletion, its QoS changes and its
 * inconsistent-topic status. Most operations test the deleted flag first and then read an atomic
 * or locked value. An event enters through `handle_status`, which counts it, tells the topic's
 * listener and then the participant, and sets the status bit on both conditions;
 * `get_inconsistent_topic_status` clears those bits and resets the change count. The participant
 * is held weakly and locked for each use, so operations that need it can fail once it is gone.
 */
#include "dcps/topic/topic.hpp"

#include <fmt/format.h>

#include "common/log.hpp"
#include "dcps/topic/topic_listener.hpp"
#include "dcps/topic/topic_qos_rules.hpp"
#include "utils/notify/guarded_invocation.hpp"

namespace zorvane::dcps::topic {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;
using infrastructure::fail_with;
using infrastructure::InconsistentTopicStatus;
using infrastructure::StatusKind;
using infrastructure::qos::TopicQos;

namespace {
constexpr std::string_view kTopicTarget = "zorvane::dcps::topic::topic";
}

std::shared_ptr<Topic> Topic::create(TopicAttributes attributes) {
  // Two steps are needed: the status condition wants a weak reference to the topic, which exists
  // only after a shared pointer owns it. The private constructor rules out `std::make_shared`.
  std::shared_ptr<Topic> topic(new Topic(std::move(attributes)));
  topic->status_condition_ =
      infrastructure::StatusCondition(std::weak_ptr<infrastructure::EntityInternal>(topic));
  return topic;
}

Topic::Topic(TopicAttributes attributes)
    : guid_(types::Guid::from_instance_handle(attributes.handle)),
      topic_name_(std::move(attributes.topic_name)),
      type_name_(std::move(attributes.type_name)),
      builtin_(attributes.builtin),
      link_(std::move(attributes.link)),
      participant_(std::move(attributes.participant)),
      qos_(std::make_shared<const TopicQos>(std::move(attributes.qos))),
      listener_(std::move(attributes.listener), attributes.mask) {}

DdsResult<void> Topic::check_deleted() const {
  if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  return {};
}

DdsResult<std::shared_ptr<infrastructure::ParticipantLink>> Topic::link() const {
  auto link = link_.lock();
  if (!link) return fail_with("Participant reference is invalid or expired");
  return link;
}

DdsResult<std::shared_ptr<domain::DomainParticipant>> Topic::get_participant() const {
  auto participant = participant_.lock();
  if (!participant) return fail_with("Participant reference is invalid or expired");
  return participant;
}

// AlreadyDeleted here speaks of the participant, not of this topic. Deletion is tested before the
// enabled state, so a deleted participant that was never enabled answers AlreadyDeleted.
DdsResult<void> Topic::check_parent_enabled() const {
  auto parent = link();
  if (!parent) return tl::unexpected(parent.error());
  if ((*parent)->is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
  if (!(*parent)->is_enabled()) return fail(DdsError::Kind::PreconditionNotMet);
  return {};
}

DdsResult<void> Topic::enable() {
  // An enabled topic returns before the participant is consulted, so repeating the call succeeds
  // even when the participant is gone. A deleted topic falls through, and a participant error then
  // wins over its own AlreadyDeleted.
  if (!is_deleted() && is_enabled()) return {};
  if (auto parent = check_parent_enabled(); !parent) return parent;
  if (auto alive = check_deleted(); !alive) return alive;
  const auto qos = qos_.load();
  if (auto accepted = check_topic_qos(*qos); !accepted) return accepted;
  // The release store pairs with the acquire load in `is_enabled`.
  enabled_.store(true, std::memory_order_release);
  return {};
}

DdsResult<void> Topic::set_qos(TopicQos qos) {
  // Tested before deletion, so a deleted builtin topic answers PreconditionNotMet.
  if (builtin_) return fail(DdsError::Kind::PreconditionNotMet);
  if (auto alive = check_deleted(); !alive) return alive;
  if (auto accepted = check_topic_qos(qos); !accepted) return accepted;
  if (is_enabled()) {
    if (auto immutable = check_immutable(*qos_.load(), qos); !immutable) return immutable;
  }
  std::lock_guard lock(qos_lock_);
  // The whole value is replaced and the old one left untouched, so a pointer handed out by
  // `qos_arc` keeps showing the earlier QoS.
  qos_.store(std::make_shared<const TopicQos>(std::move(qos)));
  return {};
}

DdsResult<types::InstanceHandle> Topic::get_instance_handle() const {
  // `map` runs the lambda only when the deletion check succeeded; otherwise its error is passed
  // on. The accessors below use the same pattern.
  return check_deleted().map([&] { return instance_handle(); });
}

types::InstanceHandle Topic::instance_handle() const {
  return types::InstanceHandle::from_guid(guid_);
}

DdsResult<infrastructure::StatusMask> Topic::get_status_changes() const {
  return check_deleted().map([&] { return status_condition_.get_status_changes(); });
}

DdsResult<TopicQos> Topic::get_qos() const {
  return check_deleted().map([&] { return *qos_.load(); });
}

DdsResult<std::shared_ptr<const TopicQos>> Topic::qos_arc() const {
  return check_deleted().map([&] { return qos_.load(); });
}

DdsResult<infrastructure::StatusCondition> Topic::get_statuscondition() const {
  return check_deleted().map([&] { return status_condition_; });
}

DdsResult<std::shared_ptr<TopicListener>> Topic::get_listener() const {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  return listener_.listener();
}

infrastructure::StatusMask Topic::get_mask() const { return listener_.mask(); }

DdsResult<void> Topic::set_entity_status_changes(infrastructure::StatusMask bits, bool active) {
  auto condition = get_statuscondition();
  if (!condition) return tl::unexpected(condition.error());
  return condition->set_status_changes(bits, active);
}

DdsResult<InconsistentTopicStatus> Topic::get_inconsistent_topic_status() {
  // The bits are cleared before the count is touched, so when the participant is gone the call
  // fails with the topic's bit cleared but the change count kept.
  if (auto cleared = set_entity_status_changes(StatusKind::INCONSISTENT_TOPIC, false); !cleared) {
    return tl::unexpected(cleared.error());
  }
  auto parent = link();
  if (!parent) return tl::unexpected(parent.error());
  if (auto cleared = (*parent)->set_entity_status_changes(StatusKind::INCONSISTENT_TOPIC, false);
      !cleared) {
    return tl::unexpected(cleared.error());
  }
  // The lock is held until the return, so no event can slip between the copy and the reset. With a
  // total of 3 and a change of 2 the caller gets 3 and 2, and 3 and 0 stay behind.
  auto status = inconsistent_topic_status_.lock();
  const InconsistentTopicStatus before = *status;
  status->total_count_change = 0;
  return before;
}

DdsResult<void> Topic::handle_status(StatusKind kind, std::shared_ptr<const void> payload) {
  if (payload) return fail(DdsError::Kind::BadParameter);
  if (kind != StatusKind::INCONSISTENT_TOPIC) {
    ZORVANE_LOG_ERROR(kTopicTarget, "Unknown status received for Topic - StatusKind: {}",
                      infrastructure::debug_string(kind));
    return fail(DdsError::Kind::BadParameter);
  }
  InconsistentTopicStatus status;
  {
    // The scope ends the lock before any listener runs; a listener that calls
    // `get_inconsistent_topic_status` takes this same lock. The listeners get the copy.
    auto counted = inconsistent_topic_status_.lock();
    ++counted->total_count;
    ++counted->total_count_change;
    status = *counted;
  }
  // The topic's mask gates the participant's notification too; without the status in it, only the
  // bits below are set.
  if (get_mask().contains(StatusKind::INCONSISTENT_TOPIC)) {
    bool called = false;
    auto listener = get_listener();
    if (!listener) return tl::unexpected(listener.error());
    if (*listener) {
      utils::notify::call_listener_guarded(
          kTopicTarget, [&] { (*listener)->on_inconsistent_topic(*this, status); });
      called = true;
    }
    auto parent = link();
    if (!parent) return tl::unexpected(parent.error());
    auto notified = (*parent)->notify_inconsistent_topic(*this, status);
    if (!notified) return tl::unexpected(notified.error());
    // The change counts as seen only if a listener was called here or the participant reports one.
    // Otherwise it adds up: two unseen events leave a change of 2.
    if (called || *notified) inconsistent_topic_status_.lock()->total_count_change = 0;
  }
  if (auto set = set_entity_status_changes(StatusKind::INCONSISTENT_TOPIC, true); !set) return set;
  auto parent = link();
  if (!parent) return tl::unexpected(parent.error());
  return (*parent)->set_entity_status_changes(StatusKind::INCONSISTENT_TOPIC, true);
}

// `fetch_sub` answers the count before the subtraction, so 1 marks the last handle; a release from
// 2 returns early.
void Topic::release_handle() {
  // Only the release that takes the count from 1 to 0 retains; the caller still holds its
  // reference while the participant takes its own.
  if (application_handles_.fetch_sub(1) != 1 || builtin_ || is_deleted()) return;
  if (auto parent = link_.lock()) parent->retain_topic(instance_handle());
}

std::string Topic::debug_string() const {
  // One snapshot takes listener and mask together, so the printed pair belongs together even if
  // they are being changed.
  const auto listener = listener_.snapshot();
  return fmt::format(
      "Topic {{ guid: {}, qos: {}, listener: {}, mask: {}, status_condition: {}, self_ref: {}, "
      "enabled: {}, deleted: {}, inconsistent_topic_status: {} }}",
      types::debug_string(guid_), infrastructure::qos::debug_string(*qos_.load()),
      listener.listener ? "Some(TopicListener)" : "None",
      infrastructure::debug_string(listener.mask), status_condition_.debug_string(),
      is_deleted() ? "None" : "Some(Topic)", is_enabled(), is_deleted(),
      infrastructure::debug_string(*inconsistent_topic_status_.lock()));
}

}  // namespace zorvane::dcps::topic
