#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "infrastructure/error.hpp"
#include "infrastructure/listener_slot.hpp"
#include "infrastructure/participant_link.hpp"
#include "infrastructure/status_condition.hpp"
#include "infrastructure/status_kind.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::dcps::domain {
class DomainParticipant;
}

namespace zorvane::infrastructure {

// What publishers and subscribers share: a group of a participant's writers or readers with
// its group QoS (`Qos` has `presentation`, `partition`, `group_data` and `entity_factory`), a
// listener of type `Listener` with its mask, a status condition and the enable/delete life
// cycle. The derived entity adds its writers or readers and says how they are enabled and how
// the participant retains it.
//
// Held shared; the participant's lists and the status condition refer to it weakly and it
// refers to its participant weakly (`link` and `participant` are the same participant).
// Application handles are counted explicitly: the release that takes the count to 0 of an
// undeleted, non-builtin entity asks the participant to retain it.
//
// Thread-safe: the QoS is an atomically replaced shared value (writers serialised by a mutex
// held only for the swap), the flags are atomic, the listener and mask are one `ListenerSlot`;
// no lock is held across another.
template <class Qos, class Listener>
class GroupEntity : public EntityInternal {
 public:
  struct Attributes {
    bool builtin = false;
    Qos qos;
    std::shared_ptr<Listener> listener;
    StatusMask mask = STATUS_MASK_ALL;
    // Its 16 bytes are the entity's GUID.
    types::InstanceHandle handle;
    std::weak_ptr<ParticipantLink> link;
    std::weak_ptr<dcps::domain::DomainParticipant> participant;
  };

  GroupEntity(const GroupEntity&) = delete;
  GroupEntity& operator=(const GroupEntity&) = delete;

  // Operations answering a result answer AlreadyDeleted once the entity is deleted, unless
  // said otherwise.

  // Enabling an enabled entity does nothing, whatever its participant's state. Otherwise
  // AlreadyDeleted or PreconditionNotMet for a deleted or disabled participant, Unsupported
  // for group data; once enabled, the contained entities are enabled when the QoS says
  // autoenable (their first failure is answered, the entity stays enabled).
  DdsResult<void> enable() {
    if (!is_deleted() && is_enabled()) return {};
    if (auto parent = check_parent_enabled(); !parent) return parent;
    if (auto alive = check_deleted(); !alive) return alive;
    const auto qos = qos_.load();
    if (!qos->group_data.value.empty()) return fail(DdsError::Kind::Unsupported);
    enabled_.store(true, std::memory_order_release);
    if (qos->entity_factory.autoenable_created_entities) return enable_contained_entities();
    return {};
  }
  // Enables every live contained writer or reader; the first failure ends the walk.
  virtual DdsResult<void> enable_contained_entities() = 0;

  DdsResult<StatusMask> get_status_changes() const {
    return check_deleted().map([&] { return status_condition_.get_status_changes(); });
  }
  DdsResult<types::InstanceHandle> get_instance_handle() const {
    return check_deleted().map([&] { return instance_handle(); });
  }
  DdsResult<StatusCondition> get_statuscondition() const {
    return check_deleted().map([&] { return status_condition_; });
  }
  // PreconditionNotMet for a builtin entity, Unsupported for group data, ImmutablePolicy for
  // another presentation once enabled. Nothing is announced again: writers and readers read
  // the new partition when they are next announced.
  DdsResult<void> set_qos(Qos qos) {
    if (builtin_) return fail(DdsError::Kind::PreconditionNotMet);
    if (auto alive = check_deleted(); !alive) return alive;
    if (!qos.group_data.value.empty()) return fail(DdsError::Kind::Unsupported);
    if (is_enabled() && !(qos_.load()->presentation == qos.presentation)) {
      return fail(DdsError::Kind::ImmutablePolicy);
    }
    std::lock_guard lock(qos_update_lock_);
    qos_.store(std::make_shared<const Qos>(std::move(qos)));
    return {};
  }
  DdsResult<Qos> get_qos() const {
    return check_deleted().map([&] { return *qos_.load(); });
  }
  // The current QoS as a shared value that later changes leave as it is.
  DdsResult<std::shared_ptr<const Qos>> qos_arc() const {
    return check_deleted().map([&] { return qos_.load(); });
  }
  // A group has no status event of its own: the payload is dropped.
  DdsResult<void> handle_status(StatusKind /*kind*/, std::shared_ptr<const void> /*payload*/) {
    return {};
  }
  // Sets or clears `kind` on the entity's status condition.
  DdsResult<void> trigger_status(StatusKind kind, bool set) {
    return set_entity_status_changes(kind, set);
  }
  // Sets or clears `bits` on the entity's status condition; AlreadyDeleted once deleted. The
  // condition is used in place: its readers set and clear these bits per sample and per take.
  DdsResult<void> set_entity_status_changes(StatusMask bits, bool set) {
    if (auto alive = check_deleted(); !alive) return alive;
    return status_condition_.set_status_changes(bits, set);
  }
  // A group has no RTPS counterpart and nothing to announce.
  DdsResult<void> enable_rtps() { return {}; }
  DdsResult<void> announce() { return {}; }
  // AlreadyDeleted for a deleted participant, PreconditionNotMet for a disabled one.
  DdsResult<void> check_parent_enabled() const {
    if (auto alive = check_deleted(); !alive) return alive;
    auto parent = link();
    if (!parent) return tl::unexpected(parent.error());
    if ((*parent)->is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
    if (!(*parent)->is_enabled()) return fail(DdsError::Kind::PreconditionNotMet);
    return {};
  }
  // Also on a deleted entity.
  StatusMask get_listener_mask() const { return listener_.mask(); }
  DdsResult<std::shared_ptr<Listener>> get_listener() const {
    if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
    return listener_.listener();
  }
  DdsResult<void> set_listener(std::shared_ptr<Listener> listener, StatusMask mask) {
    if (auto alive = check_deleted(); !alive) return alive;
    listener_.replace(std::move(listener), mask);
    return {};
  }
  DdsResult<void> check_deleted() const {
    if (is_deleted()) return fail(DdsError::Kind::AlreadyDeleted);
    return {};
  }
  // NotEnabled while not enabled.
  DdsResult<void> check_enabled() const {
    if (auto alive = check_deleted(); !alive) return alive;
    if (!is_enabled()) return fail(DdsError::Kind::NotEnabled);
    return {};
  }
  // Error "Participant reference is invalid or expired" once the participant is gone.
  DdsResult<std::shared_ptr<dcps::domain::DomainParticipant>> get_participant() const {
    if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
    auto participant = participant_.lock();
    if (!participant) return fail_with("Participant reference is invalid or expired");
    return participant;
  }
  // The participant as its children see it; none once it is gone.
  std::shared_ptr<ParticipantLink> participant_link() const { return link_.lock(); }

  // Called by the participant once its own deletion checks passed.
  void mark_deleted() { deleted_.store(true, std::memory_order_release); }

  void acquire_handle() { application_handles_.fetch_add(1); }
  void release_handle() {
    // Only the release that takes the count from 1 to 0 retains; the caller still holds its
    // reference while the participant takes its own.
    if (application_handles_.fetch_sub(1) != 1 || builtin_ || is_deleted()) return;
    if (auto parent = link_.lock()) retain_in(*parent);
  }
  std::int64_t application_handles() const { return application_handles_.load(); }

  types::InstanceHandle instance_handle() const { return types::InstanceHandle::from_guid(guid_); }
  const types::Guid& guid() const { return guid_; }
  bool is_builtin() const { return builtin_; }
  bool is_enabled() const { return enabled_.load(std::memory_order_acquire); }
  bool is_deleted() const { return deleted_.load(std::memory_order_acquire); }

 protected:
  explicit GroupEntity(Attributes attributes)
      : guid_(types::Guid::from_instance_handle(attributes.handle)),
        builtin_(attributes.builtin),
        link_(std::move(attributes.link)),
        participant_(std::move(attributes.participant)),
        qos_(std::make_shared<const Qos>(std::move(attributes.qos))),
        listener_(std::move(attributes.listener), attributes.mask) {}

  // Binds the status condition to the shared entity; called once, right after construction.
  void bind_status_condition(std::weak_ptr<EntityInternal> self) {
    status_condition_ = StatusCondition(std::move(self));
  }
  // Sets the enabled flag without the checks of `enable` (the builtin subscriber).
  void set_enabled() { enabled_.store(true, std::memory_order_release); }
  // Asks the participant to retain this entity.
  virtual void retain_in(ParticipantLink& participant) = 0;

  // "<name> { guid: .., qos: .., listener: .., mask: .., status_condition: .., self_ref: ..,
  // enabled: .., deleted: .. }"; the listener and the self reference only say whether they
  // are present.
  std::string debug_form(std::string_view name, std::string_view listener_name) const {
    const auto listener = listener_.snapshot();
    return fmt::format(
        "{} {{ guid: {}, qos: {}, listener: {}, mask: {}, status_condition: {}, self_ref: {}, "
        "enabled: {}, deleted: {} }}",
        name, types::debug_string(guid_), debug_string(*qos_.load()),
        listener.listener ? fmt::format("Some({})", listener_name) : std::string("None"),
        infrastructure::debug_string(listener.mask), status_condition_.debug_string(),
        is_deleted() ? std::string("None") : fmt::format("Some({})", name), is_enabled(),
        is_deleted());
  }

 private:
  DdsResult<std::shared_ptr<ParticipantLink>> link() const {
    auto link = link_.lock();
    if (!link) return fail_with("Participant reference is invalid or expired");
    return link;
  }

  const types::Guid guid_;
  const bool builtin_;
  const std::weak_ptr<ParticipantLink> link_;
  const std::weak_ptr<dcps::domain::DomainParticipant> participant_;
  std::atomic<std::shared_ptr<const Qos>> qos_;
  std::mutex qos_update_lock_;
  ListenerSlot<Listener> listener_;
  StatusCondition status_condition_;
  std::atomic<bool> enabled_{false};
  std::atomic<bool> deleted_{false};
  std::atomic<std::int64_t> application_handles_{0};
};

}  // namespace zorvane::infrastructure
