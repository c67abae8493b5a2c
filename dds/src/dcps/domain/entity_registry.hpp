#pragma once

#include <algorithm>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "common/mutexed.hpp"
#include "types/guid.hpp"
#include "types/instance_handle.hpp"

namespace zorvane::dcps::domain {

// The participant's record of the entities of one kind it contains (topics, publishers or
// subscribers): a list in creation order and a map by instance handle, both weak, so they never
// keep an entity alive; and the retained ones, strong, kept alive after their application
// handles were all released without deletion (or after a failed deletion) until they are
// deleted.
//
// `Entity` offers `instance_handle()`, `guid()` and `is_deleted()`. Thread-safe: each of the
// three has its own lock, never two are held together, and no entity is released under one.
template <class Entity>
class EntityRegistry {
 public:
  void add(const std::shared_ptr<Entity>& entity) {
    list_.lock()->push_back(entity);
    std::weak_ptr<Entity> replaced;
    auto by_handle = by_handle_.lock();
    auto& slot = (*by_handle)[entity->instance_handle()];
    replaced = std::exchange(slot, entity);
  }

  // Every entity still alive, deleted or not, in creation order; the entries of entities that
  // are gone are dropped.
  std::vector<std::shared_ptr<Entity>> live() const {
    std::vector<std::shared_ptr<Entity>> alive;
    auto list = list_.lock();
    std::erase_if(*list, [&](const std::weak_ptr<Entity>& weak) {
      auto entity = weak.lock();
      if (!entity) return true;
      alive.push_back(std::move(entity));
      return false;
    });
    return alive;
  }

  // The first live, undeleted entity with this handle, looked for in the list, then in the map.
  std::shared_ptr<Entity> find(const types::InstanceHandle& handle) const {
    auto matches = [&](const std::shared_ptr<Entity>& entity) {
      return entity && !entity->is_deleted() && entity->instance_handle() == handle;
    };
    std::vector<std::shared_ptr<Entity>> seen;  // outlive the locks
    std::shared_ptr<Entity> entity;
    {
      auto list = list_.lock();
      for (const auto& weak : *list) {
        seen.push_back(weak.lock());
        if (matches(seen.back())) return seen.back();
      }
    }
    {
      auto by_handle = by_handle_.lock();
      auto found = by_handle->find(handle);
      entity = found == by_handle->end() ? nullptr : found->second.lock();
    }
    return matches(entity) ? entity : nullptr;
  }

  bool has_handle(const types::InstanceHandle& handle) const {
    return by_handle_.lock()->contains(handle);
  }

  // Unregisters the entity with this handle: false when the map has no entry for it. The list
  // loses that entry and those of entities that are gone or deleted.
  bool remove(const types::InstanceHandle& handle) {
    std::vector<std::shared_ptr<Entity>> released;  // outlive the locks
    auto list = list_.lock();
    auto by_handle = by_handle_.lock();
    auto found = by_handle->find(handle);
    if (found == by_handle->end()) return false;
    std::erase_if(*list, [&](const std::weak_ptr<Entity>& weak) {
      auto entity = weak.lock();
      const bool drop = !entity || entity->is_deleted() || entity->instance_handle() == handle;
      if (entity) released.push_back(std::move(entity));
      return drop;
    });
    by_handle->erase(found);
    return true;
  }

  // Retains the registered, undeleted entity with this handle; nothing for an unknown one.
  void retain(const types::InstanceHandle& handle) {
    if (auto entity = find(handle)) retain_once(std::move(entity));
  }
  // Retains `entity` unless that very object is retained already.
  void retain_once(std::shared_ptr<Entity> entity) {
    auto retained = retained_.lock();
    if (std::find(retained->begin(), retained->end(), entity) == retained->end()) {
      retained->push_back(std::move(entity));
    }
  }
  // Takes the first retained entity with this GUID out of the retained ones.
  void forget_retained(const types::Guid& guid) {
    std::shared_ptr<Entity> released;  // outlives the lock
    auto retained = retained_.lock();
    auto found = std::find_if(retained->begin(), retained->end(),
                              [&](const auto& entity) { return entity->guid() == guid; });
    if (found == retained->end()) return;
    released = std::move(*found);
    retained->erase(found);
  }
  std::size_t retained_count() const { return retained_.lock()->size(); }

 private:
  mutable common::Mutexed<std::vector<std::weak_ptr<Entity>>> list_;
  mutable common::Mutexed<std::map<types::InstanceHandle, std::weak_ptr<Entity>>> by_handle_;
  mutable common::Mutexed<std::vector<std::shared_ptr<Entity>>> retained_;
};

}  // namespace zorvane::dcps::domain
