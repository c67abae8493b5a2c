#pragma once

#include <cstddef>
#include <vector>

#include "xtypes/complete_type_source.hpp"
#include "xtypes/dynamic_type.hpp"
#include "xtypes/equivalence_hash_map.hpp"

namespace zorvane::xtypes {

// The state of one registry-backed build; lives only while the build runs.
struct ResolutionContext {
  // More named types than this nested inside each other are left unresolved.
  static constexpr std::size_t kMaxDepth = 64;

  explicit ResolutionContext(const CompleteTypeSource& source) : registry(source) {}

  // Hashes of the named types being built, innermost last.
  std::vector<EquivalenceHash> in_progress;
  const CompleteTypeSource& registry;
  // The named types built so far, each built once and shared.
  EquivalenceHashMap<DynamicTypePtr> cache;
};

}  // namespace zorvane::xtypes
