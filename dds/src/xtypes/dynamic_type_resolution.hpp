#pragma once

#include <cstddef>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "xtypes/complete_type_source.hpp"
#include "xtypes/dynamic_type.hpp"

namespace zorvane::xtypes {

// The hash bytes are an MD5 digest already: their first bytes spread well.
struct EquivalenceHashHasher {
  std::size_t operator()(const EquivalenceHash& hash) const {
    std::size_t h = 0;
    std::memcpy(&h, hash.data(), sizeof h);
    return h;
  }
};

// The state of one registry-backed build; lives only while the build runs.
struct ResolutionContext {
  // More named types than this nested inside each other are left unresolved.
  static constexpr std::size_t kMaxDepth = 64;

  explicit ResolutionContext(const CompleteTypeSource& source) : registry(source) {}

  // Hashes of the named types being built, innermost last.
  std::vector<EquivalenceHash> in_progress;
  const CompleteTypeSource& registry;
  // The named types built so far, each built once and shared.
  std::unordered_map<EquivalenceHash, DynamicTypePtr, EquivalenceHashHasher> cache;
};

}  // namespace zorvane::xtypes
