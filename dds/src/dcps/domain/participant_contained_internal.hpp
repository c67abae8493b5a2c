#pragma once

// The creation and deletion steps the participant's topics, publishers and subscribers share.

#include "dcps/domain/domain_participant.hpp"

namespace zorvane::dcps::domain {

// PreconditionNotMet while `contains` is true; its failure as it is.
inline infrastructure::DdsResult<void> refuse_while(
    const infrastructure::DdsResult<bool>& contains) {
  if (!contains) return tl::unexpected(contains.error());
  if (*contains) return infrastructure::fail(infrastructure::DdsError::Kind::PreconditionNotMet);
  return {};
}

template <class Entity, class Qos, class Listener>
infrastructure::DdsResult<std::shared_ptr<Entity>> DomainParticipant::create_group(
    EntityRegistry<Entity>& registry, Qos qos, std::shared_ptr<Listener> listener,
    infrastructure::StatusMask mask) {
  if (auto alive = check_deleted(); !alive) return tl::unexpected(alive.error());
  auto handle = new_entity_handle();
  if (!handle) return tl::unexpected(handle.error());
  auto entity = Entity::create({.builtin = false,
                                .qos = std::move(qos),
                                .listener = std::move(listener),
                                .mask = mask,
                                .handle = *handle,
                                .link = weak_from_this(),
                                .participant = weak_from_this()});
  auto enable = autoenables();
  if (!enable) return tl::unexpected(enable.error());
  // Enabled before it is registered: a refused one is never seen in the participant.
  if (*enable) {
    if (auto enabled = entity->enable(); !enabled) return tl::unexpected(enabled.error());
  }
  registry.add(entity);
  entity->acquire_handle();
  return entity;
}

template <class Entity, class Check>
infrastructure::DdsResult<void> DomainParticipant::delete_entity(
    EntityRegistry<Entity>& registry, const std::shared_ptr<Entity>& entity, Check may_delete,
    std::string_view not_found) {
  using infrastructure::DdsError;
  if (auto alive = check_deleted(); !alive) return alive;
  registry.forget_retained(entity->guid());
  bool ours = false;
  // A refused entity of this participant is retained until a deletion succeeds; another
  // participant's is left as it was, and a deleted or builtin one is never retained.
  auto refuse = [&](DdsError error) -> infrastructure::DdsResult<void> {
    if (ours && !entity->is_deleted() && !entity->is_builtin()) registry.retain_once(entity);
    return tl::unexpected(std::move(error));
  };
  auto owner = entity->get_participant();
  if (!owner) return refuse(owner.error());
  ours = owner->get() == this;
  if ((*owner)->is_deleted() || is_deleted())
    return refuse(DdsError(DdsError::Kind::AlreadyDeleted));
  if ((*owner)->guid() != guid_) return refuse(DdsError(DdsError::Kind::PreconditionNotMet));
  if (auto allowed = may_delete(*entity); !allowed) return refuse(allowed.error());
  if (entity->is_deleted()) return refuse(DdsError(DdsError::Kind::AlreadyDeleted));
  // Not registered: another deletion may have just taken it, so it is not retained.
  if (!registry.remove(entity->instance_handle()))
    return infrastructure::fail_with(std::string(not_found));
  entity->mark_deleted();
  return {};
}

}  // namespace zorvane::dcps::domain
