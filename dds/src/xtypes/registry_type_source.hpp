#pragma once

#include <optional>

#include "xtypes/complete_type_source.hpp"

namespace zorvane::xtypes {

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
