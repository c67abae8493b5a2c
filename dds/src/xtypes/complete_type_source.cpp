/*
 * Looks a hash up in the registry's map of complete objects and returns the entry by value, or
 * nullopt when absent.
 */
#include "xtypes/complete_type_source.hpp"

#include "xtypes/type_registry.hpp"

namespace zorvane::xtypes {

std::optional<CompleteTypeObject> RegistryTypeSource::find_complete_by_hash(
    const EquivalenceHash& hash) const {
  const auto& objects = registry_.complete_objects();
  auto it = objects.find(hash);
  if (it == objects.end()) return std::nullopt;
  return it->second;
}

}  // namespace zorvane::xtypes
