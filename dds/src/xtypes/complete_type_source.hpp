#pragma once

#include <optional>

#include "xtypes/type_identifier.hpp"
#include "xtypes/type_object.hpp"

namespace zorvane::xtypes {

// Where a registry-backed build of a dynamic type finds the complete type objects of the named
// types it meets. Implementations are only read during a build; the caller holds whatever lock
// protects them.
class CompleteTypeSource {
 public:
  virtual ~CompleteTypeSource() = default;
  // The complete type object stored under the hash; nothing for an unknown hash or one that
  // names only a minimal type object.
  virtual std::optional<CompleteTypeObject> find_complete_by_hash(
      const EquivalenceHash& hash) const = 0;
};

}  // namespace zorvane::xtypes
