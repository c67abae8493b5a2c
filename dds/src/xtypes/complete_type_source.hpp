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

class TypeRegistry;

// A type registry seen as the source of a registry-backed dynamic type build: only its complete
// objects are searched (a minimal hash finds nothing). Holds the registry by reference; the
// caller keeps it alive and holds its read lock for the build.
class RegistryTypeSource final : public CompleteTypeSource {
 public:
  explicit RegistryTypeSource(const TypeRegistry& registry) : registry_(registry) {}
  std::optional<CompleteTypeObject> find_complete_by_hash(
      const EquivalenceHash& hash) const override;

 private:
  const TypeRegistry& registry_;
};

}  // namespace zorvane::xtypes
