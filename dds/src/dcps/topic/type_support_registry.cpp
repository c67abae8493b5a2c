/*
 * Keeps type supports by name, each with a count of its users, in a map behind a shared mutex:
 * changes lock it exclusively, lookups share it. Registering and acquiring both run through `add`
 * and differ only in the number of users they bring, 0 or 1; each acquire is meant to be matched
 * by a release.
 */
#include "dcps/topic/type_support_registry.hpp"

#include <mutex>

#include "xtypes/type_support.hpp"

namespace zorvane::dcps::topic {

using infrastructure::DdsError;
using infrastructure::DdsResult;
using infrastructure::fail;

DdsResult<void> TypeSupportRegistry::add(TypeSupportPtr type_support, std::string_view type_name,
                                         std::size_t users) {
  if (type_name.empty() || !type_support) return fail(DdsError::Kind::BadParameter);
  std::unique_lock lock(mutex_);
  const auto found = entries_.find(type_name);
  if (found == entries_.end()) {
    entries_.emplace(std::string(type_name), Entry{std::move(type_support), users});
    return {};
  }
  // A name may be added again only for the same type id. The type support already stored stays and
  // the new one is dropped.
  if (found->second.type_support->type_id() != type_support->type_id()) {
    return fail(DdsError::Kind::PreconditionNotMet);
  }
  found->second.use_count += users;
  return {};
}

DdsResult<void> TypeSupportRegistry::register_type(TypeSupportPtr type_support,
                                                   std::string_view type_name) {
  return add(std::move(type_support), type_name, 0);
}

DdsResult<void> TypeSupportRegistry::acquire_type_support(TypeSupportPtr type_support,
                                                          std::string_view type_name) {
  return add(std::move(type_support), type_name, 1);
}

DdsResult<void> TypeSupportRegistry::release_type_support(std::string_view type_name) {
  std::unique_lock lock(mutex_);
  const auto found = entries_.find(type_name);
  if (found == entries_.end()) return fail(DdsError::Kind::PreconditionNotMet);
  // A count of 0, registered but not acquired, is erased too rather than decremented. After one
  // registration and two acquires, the first release leaves 1, the second removes the name, and a
  // third answers PreconditionNotMet.
  if (found->second.use_count <= 1) {
    entries_.erase(found);
  } else {
    --found->second.use_count;
  }
  return {};
}

TypeSupportRegistry::TypeSupportPtr TypeSupportRegistry::get_type_support(
    std::string_view type_name) const {
  std::shared_lock lock(mutex_);
  const auto found = entries_.find(type_name);
  // Null for a name that is not registered.
  return found == entries_.end() ? nullptr : found->second.type_support;
}

std::vector<TypeSupportRegistry::Use> TypeSupportRegistry::uses() const {
  std::shared_lock lock(mutex_);
  std::vector<Use> list;
  list.reserve(entries_.size());
  for (const auto& [name, entry] : entries_) list.push_back(Use{name, entry.use_count});
  return list;
}

}  // namespace zorvane::dcps::topic
