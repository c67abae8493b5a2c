/*
 * Creates a lockable registry and stores an endpoint's types in it as one batch.
 */
#include "xtypes/type_registry.hpp"

namespace zorvane::xtypes {

std::shared_ptr<SharedTypeRegistry> TypeRegistry::new_shared() {
  return std::make_shared<SharedTypeRegistry>();
}

void register_type_objects(SharedTypeRegistry& shared,
                           std::span<const std::pair<TypeIdentifier, TypeObject>> objects) {
  if (objects.empty()) return;
  // The temporary guard keeps the lock until this statement ends.
  shared.write()->register_type_objects(objects);
}

}  // namespace zorvane::xtypes
